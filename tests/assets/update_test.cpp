/*
 * Runs resource updates from a test server and checks requests, logs and the content that can be
 * read afterwards. An update prepares a plan, which fetches the target manifest, downloads the
 * bundles that are missing, and activates the version; UpdateAllConfiguredPackages does this for
 * one package after another. The bootstrap package is downloaded but keeps running its old
 * version. The interceptor lets a test fail or hold chosen requests, and it runs while the test
 * steps frames, hence the promises and atomics between the two.
 */
#include <atomic>
#include <future>

#include "core/log_settings.h"
#include "platform/base/format.h"
#include "platform/base/scope_exit.h"
#include "platform/packages/package_library.h"
#include "support/client_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;

// In the order in which an update handles them, which is also the order of the values from
// Contents.
constexpr const char* Packages[] = {"BootstrapAssetPackage", "BootstrapPackage", "Extra"};

// Whatever is neither a manifest nor its hash counts as a bundle.
bool IsBundle(const std::string& path) { return !path.ends_with(".hash") && !path.ends_with(".manifest"); }

class Update : public Testing::ClientTest {
 protected:
  // All three packages are shipped as 100 and published as 101, and the bootstrap package has started.
  AssetPackageManager& Begin(PlayMode mode) {
    AssetPackageManager& manager = StartManager(mode);
    // The blanks, the empty entry, the repeat and the bootstrap package itself must all vanish, so
    // that a run counts three packages in total.
    config->resourceEndpoints.extraBootstrapPackageNames = {" Extra ", "", "BootstrapPackage", "Extra"};
    for (const char* package : Packages) {
      Ship(mode, package, {{"same/file", "same"}, {"changed/file", "100"}});
      Publish(package, 101, {{"same/file", "same"}, {"changed/file", "101"}});
    }
    Await(manager.InitializeBuildinBootstrapPackage(0));
    // Drops what the start-up logged, such as the warning of web mode, so that tests see the
    // messages of the update alone.
    log.Take();
    return manager;
  }

  std::vector<std::string> Contents() const {
    std::vector<std::string> contents;
    for (const char* package : Packages) contents.push_back(Read(package, "changed/file"));
    return contents;
  }

  // Answers matching requests with status 500. Returning true marks the request as answered; with
  // false the server handles it as usual.
  void FailRequests(std::function<bool(const std::string&)> matches) {
    interceptor.Set([matches](const httplib::Request& request, httplib::Response& response) {
      if (matches(request.path)) response.status = 500;
      return response.status == 500;
    });
  }
};

TEST_F(Update, ARunFetchesWhatChangedAndActivatesAllButTheBootstrapPackage) {
  AssetPackageManager& manager = Begin(PlayMode::Host);
  std::vector<std::string> finished;
  const auto onProgress = [&](const PackageUpdateProgress& it) {
    // Skips reports from the middle of a download and keeps the one in which all files have
    // arrived.
    if (it.DownloadedCount() < it.TotalCount()) return;
    EXPECT_EQ(it.Progress(), 1);
    finished.push_back(
        Format("{} {}/{} {} {}", it.PackageName(), it.PackageIndex(), it.PackageTotal(), it.Status(), it.TotalCount()));
  };

  Await(manager.UpdateAllConfiguredPackages(101, onProgress));
  // Each package counts a single file, as "same/file" did not change between 100 and 101 and is
  // not fetched again.
  EXPECT_THAT(std::exchange(finished, {}),
              ElementsAre("BootstrapAssetPackage 1/3 下载中 1", "BootstrapPackage 2/3 下载中 1", "Extra 3/3 下载中 1"));
  EXPECT_THAT(TakeRequests(), Each(StartsWith("/Android/base-7/hot/h-101/")));
  // The middle value belongs to the bootstrap package, which is already running and therefore
  // stays at 100 until a later start.
  EXPECT_THAT(Contents(), ElementsAre("101", "100", "101"));

  // Everything is in place by now, so there is neither a request nor a progress report.
  Await(manager.UpdateMainPackage(101, onProgress));
  EXPECT_THAT(finished, IsEmpty());
  EXPECT_THAT(TakeRequests(), IsEmpty());
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(Update, WebModeHasNothingToDownload) {
  Await(Begin(PlayMode::Web).UpdateAllConfiguredPackages(101, [](auto&) { ADD_FAILURE(); }));
  // Only manifests and hashes are asked for during the update; the bundles come when something is
  // read.
  EXPECT_THAT(TakeRequests(), Each(Not(Truly(IsBundle))));
  EXPECT_THAT(Contents(), ElementsAre("101", "100", "101"));
}

TEST_F(Update, OfflineModeStaysWithWhatItHasWhateverTheVersion) {
  AssetPackageManager& manager = Begin(PlayMode::Offline);
  // Version 0 is accepted here because offline mode ignores the number and plans for the shipped
  // version.
  EXPECT_EQ(Await(manager.PreparePackageDownloadAsync("Extra", 0))->TargetVersion(), "100");
  Await(manager.UpdateAllConfiguredPackages(101));
  EXPECT_THAT(Contents(), Each("100"));
  EXPECT_THAT(TakeRequests(), IsEmpty());
}

TEST_F(Update, TheThreeStepsWorkOneByOneAndADevelopmentBuildTellsOfThem) {
  AssetPackageManager& manager = Begin(PlayMode::Host);
  // This package was not shipped, so both of its files have to be downloaded.
  Publish("New", 101, {{"a/file", "a"}, {"b/file", "b"}});
  const auto plan = Await(manager.PreparePackageDownloadAsync(" New\n", 101));
  EXPECT_THAT(
      std::tuple(plan->PackageName(), plan->TargetVersion(), plan->ActivateAfterDownload(), plan->TotalDownloadCount()),
      FieldsAre("New", "101", true, 2));

  ChangeSettings([](HostSettings& settings) { settings.isDevelopmentBuild = true; });
  Logging::LogSettings::SetCategories(Logging::LogCategory::All);
  Await(manager.DownloadPackageUpdateAsync(plan));
  const std::int64_t bytes = plan->TotalDownloadBytes();
  EXPECT_THAT(log.Take(), IsSupersetOf({Format("L [Asset] 开始下载包更新 - New: 2 个文件, {} 字节", bytes),
                                        Format("L [Asset] New | 下载中 | 100.00% | {0}/{0} bytes | 2/2", bytes),
                                        Format("L [Asset] 包更新下载完成 - New")}));
  // The files are on the disk, but the package has no active manifest until the third step, so
  // nothing can be read from it.
  EXPECT_THAT(Read("New", "a/file"), StartsWith("failed"));

  Await(manager.ActivateDownloadedPackageAsync(plan));
  EXPECT_EQ(Read("New", "a/file"), "a");
}

TEST_F(Update, TheFirstFailureEndsTheRunAndTheNextRunFinishesIt) {
  AssetPackageManager& manager = Begin(PlayMode::Host);
  // The slashes keep the pattern from matching BootstrapAssetPackage. That one is updated first
  // and succeeds, the second fails, and the run ends before the third is created.
  FailRequests([](const std::string& path) { return path.find("/BootstrapPackage/") != std::string::npos; });
  EXPECT_ERROR(Await(manager.UpdateAllConfiguredPackages(101)), Error,
               StartsWith("预取目标资源清单失败：BootstrapPackage，版本：101，错误："));
  EXPECT_THAT(Contents(), ElementsAre("101", "100", "failed: no such package"));
  log.Take();

  // Manifests get through this time and bundles fail. BootstrapAssetPackage is at 101 already and
  // asks for no bundle, so the error again names BootstrapPackage.
  FailRequests(IsBundle);
  EXPECT_ERROR(Await(manager.UpdateAllConfiguredPackages(101)), Error,
               AllOf(StartsWith("包更新下载失败 - BootstrapPackage: "), HasSubstr("500")));
  EXPECT_THAT(log.Take(), ElementsAre(StartsWith("E [Asset] 下载文件失败 - BootstrapPackage, 错误: ")));

  interceptor.Set(nullptr);
  Await(manager.UpdateAllConfiguredPackages(101));
  EXPECT_THAT(Contents(), ElementsAre("101", "100", "101"));
}

TEST_F(Update, AFailedActivationLeavesTheVersionInUse) {
  AssetPackageManager& manager = Begin(PlayMode::Host);
  // Gives every package an active version 100, which the failed activation must then leave alone.
  Await(manager.UpdateAllConfiguredPackages(100));
  const auto plan = Await(manager.PreparePackageDownloadAsync("Extra", 101));
  // Preparing has put the manifest into the cache, so it can be spoiled between the plan and its
  // activation.
  Testing::PutFile(PackageLibrary::CacheFolder("Extra") + "/ManifestFiles/Extra_101.manifest", "damaged");
  EXPECT_ERROR(Await(manager.ActivateDownloadedPackageAsync(plan)), Error,
               StartsWith("激活目标资源清单失败：Extra，版本：101，错误："));
  EXPECT_THAT(Contents(), Each("100"));
}

TEST_F(Update, CancellingStopsADownloadThatHangs) {
  AssetPackageManager& manager = Begin(PlayMode::Host);
  std::stop_source stop;
  std::promise<void> testEnds;
  // Releases the waiting handler however the test ends. It is declared after the promise and so
  // runs before the promise is destroyed; without it the server thread would wait on.
  const ScopeExit letGo([&] { testEnds.set_value(); });
  // The copy of the stop source shares its state with the original, so a stop requested in the
  // handler reaches the token passed to the update.
  interceptor.Set([stop, end = testEnds.get_future().share()](const httplib::Request& request, auto&) {
    if (IsBundle(request.path)) {
      stop.request_stop();
      end.wait();
    }
    return false;
  });
  EXPECT_THROW(Await(manager.UpdateAllConfiguredPackages(101, stop.get_token())), CancelledError);
  // The stop came during the download of the first package, before its activation.
  EXPECT_FALSE(PackageLibrary::FindPackage("BootstrapAssetPackage")->IsValid());
}

TEST_F(Update, ACancelledActivationDoesNotUndoALaterUpdate) {
  AssetPackageManager& manager = Begin(PlayMode::Web);
  // The second time the later update has nothing to load, because its version is the active one.
  for (int round = 0; round < 2; ++round) {
    const auto plan = Await(manager.PreparePackageDownloadAsync("Extra", 100));
    std::promise<void> hostAnswers;
    // Holds the answer for the hash of version 100 until the test sets the promise, then lets the
    // server reply as usual. That keeps the cancelled load open while the later update runs.
    interceptor.Set([answer = hostAnswers.get_future().share()](const httplib::Request& request, auto&) {
      return request.path.ends_with("_100.hash") && (answer.wait(), false);
    });
    std::stop_source stop;
    const Task<> activation = manager.ActivateDownloadedPackageAsync(plan, stop.get_token());
    const auto sameLoad = PackageLibrary::FindPackage("Extra")->LoadManifestAsync("100", 60);  // One to wait for.
    stop.request_stop();
    EXPECT_THROW(Await(activation), CancelledError);

    Await(manager.UpdateAllConfiguredPackages(101));
    // Version 101 is active by now, so the late answer for 100 must end in an error and not
    // replace it.
    hostAnswers.set_value();
    Await(sameLoad->Completion());
    EXPECT_THAT(sameLoad->ErrorText(), HasSubstr("overtaken"));
    EXPECT_EQ(Read("Extra", "changed/file"), "101");
    interceptor.Set(nullptr);
  }
}

TEST_F(Update, TheConfiguredFallbackHostConcurrencyAndRetriesReachTheDownloader) {
  AssetPackageManager& manager = StartManager(PlayMode::Host);
  // Without the fallback host the second half of this test would have no address that leads to the
  // same server.
  const std::string host = config->resourceEndpoints.defaultHostServer;
  // Every bundle fails, but only once the expected number is being asked for at the same time.
  for (const auto& [name, fallback, concurrency, retries, tries] : {std::tuple{"A", std::string(), 1, 0, 1},
                                                                    {"B", "", 1, 3, 4},
                                                                    {"C", host + "/spare", 1, 1, 4},
                                                                    {"D", "", 6, 0, 6}}) {
    config->resourceEndpoints.fallbackHostServer = fallback;
    config->runtimeSettings.resourceDownloadMaxConcurrency = concurrency;
    config->runtimeSettings.resourceDownloadRetryCount = retries;
    // Seven files are one more than the highest concurrency, so the exact number of requests also
    // shows that no further file is started after the first failure.
    Publish(name, 101, {{"1/a", ""}, {"2/a", ""}, {"3/a", ""}, {"4/a", ""}, {"5/a", ""}, {"6/a", ""}, {"7/a", ""}});
    const auto plan = Await(manager.PreparePackageDownloadAsync(name, 101));
    // Clears the requests for the manifest, so that the count below covers bundles alone.
    TakeRequests();

    const auto arrived = std::make_shared<std::atomic<int>>();
    std::promise<void> allArrived;
    // The handler counts an arrival, waits for the signal and then fails the request. It shares
    // ownership of the counter, because the interceptor keeps the handler beyond this round.
    FailRequests([arrived, go = allArrived.get_future().share()](const std::string& path) {
      return IsBundle(path) && (++*arrived, go.wait(), true);
    });
    const Task<> download = manager.DownloadPackageUpdateAsync(plan);
    // Were fewer files requested at once than configured, this condition would not come true, as
    // no answer is given before it does.
    StepUntil([&] { return *arrived >= concurrency; });
    allArrived.set_value();
    EXPECT_THROW(Await(download), Error);
    // The count is concurrency times tries per host times hosts. B makes 1 try and 3 retries, so
    // 4; C makes 2 tries on each of 2 hosts, so 4 with 2 on the spare; D asks for 6 files once
    // each.
    EXPECT_THAT(TakeRequests(),
                AllOf(SizeIs(tries), Contains(StartsWith("/spare/Android/")).Times(fallback.empty() ? 0 : 2)))
        << name;
  }
}

class UpdateInMode : public Update, public WithParamInterface<int> {};

TEST_P(UpdateInMode, FetchesEachPackageByTheNameThatItWasPublishedUnder) {
  AssetPackageManager& manager = StartManager(static_cast<PlayMode>(GetParam()));
  // The names hold characters with a meaning in an address, a blank and text outside ASCII, so a
  // missing or doubled escape would miss the published folder.
  for (const std::string name : {"Chapter#2", "Why?", "100% & more", "背包"}) {
    Publish(name, 101, {{"a", name}});
    const auto plan = Await(manager.PreparePackageDownloadAsync(name, 101));
    Await(manager.DownloadPackageUpdateAsync(plan));
    Await(manager.ActivateDownloadedPackageAsync(plan));
    EXPECT_EQ(Read(name, "a"), name);
  }
}

// The end is exclusive: modes 3 and 4, host and web.
INSTANTIATE_TEST_SUITE_P(HostWeb, UpdateInMode, Range(3, 5));

TEST_F(Update, WithoutAMainHostTheFallbackServesAlone) {
  AssetPackageManager& manager = StartManager(PlayMode::Host);
  // Moves the address over, so the main host is empty and the same server is reached through the
  // fallback.
  config->resourceEndpoints.fallbackHostServer = std::exchange(config->resourceEndpoints.defaultHostServer, "");
  Publish("P", 101, {{"a", "text"}});
  const auto plan = Await(manager.PreparePackageDownloadAsync("P", 101));
  Await(manager.DownloadPackageUpdateAsync(plan));
  Await(manager.ActivateDownloadedPackageAsync(plan));
  EXPECT_EQ(Read("P", "a"), "text");
  EXPECT_THAT(log.Lines(), AllOf(Not(IsEmpty()), Each("W [Asset] Main remote URL is not configured.")));
}

TEST_F(Update, OnlyAClientWithoutABaseVersionTakesWhatWasPackedForAnother) {
  AssetPackageManager& manager = StartManager(PlayMode::Host);
  // The folder says base 7, but the package is packed for base 6, and the mismatch must be noticed
  // from the content.
  Testing::Pack(Scratch() / "cdn/Android/base-7/hot/h-7/A", "A", "7", {}, 6);
  Testing::Pack(Scratch() / "cdn/Android/base-7/hot/h-7/B", "B", "7", {}, 6);
  EXPECT_ERROR(Await(manager.PreparePackageDownloadAsync("A", 7)), Error, HasSubstr("base version 6"));
  // "1.0.0" is no whole number, so the client has no base version and the resource version 7
  // stands in for it in the address. This still leads to the folder base-7/hot/h-7, but there is
  // no base to compare the package with.
  config->runtimeSettings.mainVersion = "1.0.0";  // Its addresses then change from start to start.
  EXPECT_NO_THROW(Await(manager.PreparePackageDownloadAsync("B", 7)));
}

TEST_F(Update, TheBaseVersionIsTheOneSetOrTheMainVersionOrTheResourceVersion) {
  AssetPackageManager& manager = StartManager(PlayMode::Host);
  int count = 0;
  // A number above 0 that was set wins. Otherwise the main version counts if it is made of digits
  // alone and above 0, so -1 with "12" gives 12. " 12", "+12", "1.2", "0" and "" all lead to the
  // resource version 5.
  for (const auto& [set, mainVersion, base] :
       {std::tuple{3, "12", 3}, {-1, "12", 12}, {0, " 12", 5}, {0, "+12", 5}, {0, "1.2", 5}, {0, "0", 5}, {0, "", 5}}) {
    manager.SetRemoteBaseVersion(set);
    config->runtimeSettings.mainVersion = mainVersion;
    // Nothing is published under these names, so preparing fails after its single request, whose
    // path is what matters.
    EXPECT_THROW(Await(manager.PreparePackageDownloadAsync(Format("P{}", ++count), 5)), Error);
    EXPECT_THAT(TakeRequests(), ElementsAre(StartsWith(Format("/Android/base-{}/hot/h-5/", base)))) << mainVersion;
  }
}

TEST_F(Update, RefusesBadArguments) {
  AssetPackageManager& manager = StartManager(PlayMode::Host);
  EXPECT_ERROR(Await(manager.PreparePackageDownloadAsync(" ", 1)), ArgumentError, "资源包名称不能为空。");
  EXPECT_ERROR(Await(manager.UpdateAllConfiguredPackages(0)), ArgumentOutOfRangeError, "资源版本必须大于 0。");
  EXPECT_THROW(Await(manager.DownloadPackageUpdateAsync(nullptr)), ArgumentNullError);
  EXPECT_THROW(Await(manager.ActivateDownloadedPackageAsync(nullptr)), ArgumentNullError);

  Ship(PlayMode::Offline, "Foreign", {{"file", "x"}});
  // Creates the package past the manager, which therefore finds it initialized but has no remote
  // services for it.
  Await(PackageLibrary::CreatePackage("Foreign")->InitializeAsync(OfflineOptions())->Completion());
  EXPECT_ERROR(Await(manager.PreparePackageDownloadAsync("Foreign", 1)), InvalidOperationError,
               "资源包远端服务尚未初始化：Foreign");

  config->resourceEndpoints.playMode = PlayMode::None;
  EXPECT_ERROR(Await(manager.PreparePackageDownloadAsync("Other", 1)), Error, "资源包初始化失败：Other");
  // The outer error names the package, and its cause carries the complaint of the library. Asking
  // again fails in the same way.
  EXPECT_THAT([&] { Await(manager.PreparePackageDownloadAsync("Other", 1)); },
              Throws<Error>(Property(
                  &Error::Cause, AllOf(Ne(nullptr), ResultOf(MessageOf, HasSubstr("playMode is 0, but must be 1"))))));
}

}  // namespace
}  // namespace Assets::AOTScript
