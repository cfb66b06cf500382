/*
 * Drives the start-up of the bootstrap package and checks whose content it ends with: 100, shipped
 * with the app, or 101, published on the test server. The fixture ships and publishes both, Boot
 * runs the start-up and reads the asset "code", and the request and log captures show how the
 * result came about. In host mode a committed version counts if it is complete in the cache; in
 * web mode it is loaded from the server. Boot can be called repeatedly on one manager, and many
 * tests change the disk or the settings between two calls.
 */
#include <filesystem>

#include "core/app_const.h"
#include "platform/base/file.h"
#include "platform/packages/package_library.h"
#include "support/client_test.h"

namespace Assets::AOTScript {
namespace {

namespace fs = std::filesystem;
using namespace Ovra;
using namespace ::testing;

constexpr const char* Name = "BootstrapPackage";

class Bootstrap : public Testing::ClientTest {
 protected:
  // The asset holds its own version number as text, so reading it tells which version is active.
  void Begin(PlayMode mode) {
    StartManager(mode);
    Ship(mode, Name, {{"code", "100"}});
    Publish(Name, 101, {{"code", "101"}});
  }

  // Runs the start-up, which may be repeated, and tells whose code it leads to.
  std::string Boot() {
    Await(AssetPackageManager::Instance().InitializeBuildinBootstrapPackage(0));
    return Read(Name, "code");
  }

  // Downloads without activating, so the cache and the committed version say 101 while the running
  // package stays as it was. The requests are dropped at the end, so that later checks see just
  // those of the start-up.
  void DownloadAndCommit101() {
    AssetPackageManager& manager = AssetPackageManager::Instance();
    Await(manager.DownloadPackageUpdateAsync(Await(manager.PreparePackageDownloadAsync(Name, 101))));
    AppConst::CommitResourceVersion(101);
    TakeRequests();
  }

  static fs::path Cache() { return PackageLibrary::CacheFolder(Name); }
  static fs::path VersionFile() { return PackageLibrary::BuiltInFolder(Name) + "/BootstrapPackage.version"; }
};

TEST_F(Bootstrap, HostModeTakesACommittedVersionOfThisAppWithoutTheNetwork) {
  PackageLibrary::Start({.folderName = "Other", .instanceId = "2"});
  Begin(PlayMode::Host);
  EXPECT_EQ(Boot(), "100");
  EXPECT_THAT(TakeRequests(), IsEmpty());

  DownloadAndCommit101();
  EXPECT_EQ(Read(Name, "code"), "100") << "The running package must not be activated.";
  EXPECT_EQ(Boot(), "101");

  // The commit was made under the earlier app version, so 101 no longer counts although its files
  // are still cached, and the start-up returns to 100.
  AppConst::AppVersion = "8";
  EXPECT_EQ(Boot(), "100");
  EXPECT_THAT(TakeRequests(), IsEmpty());
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(Bootstrap, HostModeFallsBackFromAnIncompleteDamagedOrUncachedVersion) {
  Begin(PlayMode::Host);
  DownloadAndCommit101();
  ChangeSettings([](HostSettings& settings) { settings.isDevelopmentBuild = true; });
  const auto expectFallback = [&](const std::string& warning) {
    EXPECT_EQ(Boot(), "100");
    EXPECT_THAT(log.Take(), ElementsAre(StartsWith("W [Asset] [AssetPackageManager] " + warning)));
  };

  // The damage adds up from step to step, and each start-up still logs exactly one warning. With
  // the hash gone, the broken manifest and the missing bundles are no longer mentioned, so the
  // hash is looked at first, then the manifest, then the bundles.
  fs::remove_all(Cache() / "Bundles");
  expectFallback(
      "Bootstrap version is incomplete and will not be used. package=BootstrapPackage, version=101, missing=1");
  Testing::PutFile(Cache() / "ManifestFiles/BootstrapPackage_101.manifest", "{}");
  expectFallback("Bootstrap manifest unavailable. package=BootstrapPackage, version=101, error=");
  fs::remove(Cache() / "ManifestFiles/BootstrapPackage_101.hash");
  expectFallback("Skip uncached Bootstrap manifest. package=BootstrapPackage, version=101");
  EXPECT_THAT(TakeRequests(), IsEmpty());
}

TEST_F(Bootstrap, HostModeFallsBackOfflineFromAVersionWhoseFileChangedOnTheDisk) {
  Begin(PlayMode::Host);
  DownloadAndCommit101();
  for (const auto& entry : fs::directory_iterator(Cache() / "Bundles")) {
    std::string content = ReadTextFile(entry);
    // Flipping one bit keeps the size of the file, so a check of the length alone would not notice
    // the change. The damaged bundle is then counted as missing.
    content[content.size() / 2] ^= 1;
    Testing::PutFile(entry, content);
  }
  EXPECT_EQ(Boot(), "100");
  EXPECT_THAT(log.Take(),
              ElementsAre(StartsWith("W [Asset] [AssetPackageManager] Bootstrap version is incomplete and "
                                     "will not be used. package=BootstrapPackage, version=101, missing=1")));
  EXPECT_THAT(TakeRequests(), IsEmpty());

  DownloadAndCommit101();  // Brings the file again, as the damaged one is gone.
  EXPECT_EQ(Boot(), "101");
}

TEST_F(Bootstrap, HostModeStartsWithACacheThatCannotBeWritten) {
  Begin(PlayMode::Host);
  // A regular file at this path keeps the cache folder from being created, yet the shipped version
  // must still start.
  Testing::PutFile(Cache(), "a file in the folder's place");
  EXPECT_EQ(Boot(), "100");
}

TEST_F(Bootstrap, HostModeSaysWhenNoVersionIsComplete) {
  Begin(PlayMode::Host);
  for (const auto& entry : fs::directory_iterator(VersionFile().parent_path())) {
    // Leaves the files named after the package intact and cuts the others, its bundles, to one
    // byte. The version and manifest can still be read, so the failure comes from the completeness
    // check, with no further version to fall back on.
    if (!entry.path().filename().string().starts_with(Name)) fs::resize_file(entry, 1);
  }
  EXPECT_ERROR(Boot(), Error, "Bootstrap 本地 Manifest 或资源文件不可用。package=BootstrapPackage, builtinVersion=100");
}

TEST_F(Bootstrap, WebModeTriesTheCommittedVersionAndThenTheBuiltInOne) {
  Begin(PlayMode::Web);
  // Nothing was downloaded before this commit: web mode needs no cached copy and loads 101 from
  // the server.
  AppConst::CommitResourceVersion(101);
  EXPECT_EQ(Boot(), "101");
  EXPECT_THAT(TakeRequests(), Each(StartsWith("/Android/base-7/hot/h-101/BootstrapPackage/")));
  EXPECT_THAT(log.Take(), ElementsAre(EndsWith("before it can guarantee an offline pre-UI startup.")));

  // Version 102 was not published, so its manifest cannot be loaded and the shipped 100 takes
  // over.
  AppConst::CommitResourceVersion(102);
  EXPECT_EQ(Boot(), "100");
}

class BootstrapInMode : public Bootstrap, public WithParamInterface<int> {};

TEST_P(BootstrapInMode, ReadsTheBuiltInVersionWithoutBlanksAndThenByteOrderMarks) {
  Begin(static_cast<PlayMode>(GetParam()));
  Testing::PutFile(VersionFile(), " \uFEFF\uFEFF100\r\n");
  EXPECT_EQ(Boot(), "100");
}

// The end of Range is exclusive, so the modes are 2, 3 and 4.
INSTANTIATE_TEST_SUITE_P(OfflineHostWeb, BootstrapInMode, Range(2, 5));

TEST_F(Bootstrap, TheBuiltInVersionFileIsCheckedInWebMode) {
  Begin(PlayMode::Web);
  // The first entry is empty once the blank end and the mark are removed. The sign in "+100" makes
  // it no plain number, "0" is a number but out of range, and "99" passes both checks but has no
  // manifest.
  for (const auto& [content, message] : {
           std::pair{"\uFEFF \n", "Bootstrap 随包版本为空。package=BootstrapPackage, url=file:///"},
           {"\uFEFF 100", "WebPlayMode 的 Bootstrap 随包版本必须是数值版本。package=BootstrapPackage, version= 100"},
           {"+100", "WebPlayMode 的 Bootstrap 随包版本必须是数值版本。"},
           {"0", "资源版本必须大于 0。"},
           {"99", "WebPlayMode Bootstrap Manifest 加载失败。package=BootstrapPackage, builtinVersion=99"},
       }) {
    Testing::PutFile(VersionFile(), content);
    EXPECT_ERROR(Boot(), Error, StartsWith(message));
  }
  fs::remove(VersionFile());
  EXPECT_ERROR(Boot(), Error, StartsWith("读取 Bootstrap 随包版本失败。package=BootstrapPackage, url=file:///"));
}

TEST_F(Bootstrap, AWebBuildReadsItsBuiltInVersionFromItsServer) {
  Begin(PlayMode::Web);
  // Moving the folder away from the client leaves no local copy, so the version can come from
  // nowhere but the server.
  fs::rename(ClientFolder() / "StreamingAssets", Scratch() / "cdn/build");
  ChangeSettings(
      [&](HostSettings& it) { it.streamingAssetsPath = config->resourceEndpoints.webServerUrl + "/build/"; });
  EXPECT_EQ(Boot(), "100");
  EXPECT_THAT(TakeRequests(), Contains("/build/Packages/BootstrapPackage/BootstrapPackage.version"));
}

TEST_F(Bootstrap, AWebBuildFindsABootstrapPackageOfAnyNameOnItsServer) {
  // Unescaped, the # would start a fragment and the ? a query, and the server would get a
  // shortened path. The expected paths below are in decoded form, as the server sees them.
  constexpr const char* Odd = "Boot #1?";
  StartManager(PlayMode::Web);
  config->resourceEndpoints.bootstrapPackageName = Odd;
  Ship(PlayMode::Web, Odd, {{"code", "100"}});
  fs::rename(ClientFolder() / "StreamingAssets", Scratch() / "cdn/build");
  ChangeSettings(
      [&](HostSettings& it) { it.streamingAssetsPath = config->resourceEndpoints.webServerUrl + "/build/"; });
  Await(AssetPackageManager::Instance().InitializeBuildinBootstrapPackage(0));
  EXPECT_EQ(Read(Odd, "code"), "100");
  EXPECT_THAT(TakeRequests(), AllOf(Contains("/build/Packages/Boot #1?/Boot #1?.version"),
                                    Contains(AllOf(StartsWith("/build/Packages/Boot #1?/"), EndsWith(".bundle")))));
}

TEST_F(Bootstrap, AFailedInitializationIsTriedAgain) {
  // Each call gets one step further on the same manager: an unsuitable mode, then no files at all,
  // then a version file without a manifest, then a full package. A failure must therefore leave
  // nothing behind that blocks the next attempt.
  StartManager(PlayMode::Custom);
  EXPECT_ERROR(Boot(), Error, "Bootstrap 本地资源初始化失败：BootstrapPackage");
  EXPECT_THAT(log.Take(), IsEmpty());

  config->resourceEndpoints.playMode = PlayMode::Offline;
  EXPECT_ERROR(Boot(), Error, "Bootstrap 本地资源初始化失败：BootstrapPackage");
  EXPECT_THAT(log.Take(), ElementsAre(StartsWith("E [Asset] 资源包初始化失败：")));

  Testing::PutFile(VersionFile(), "100");
  EXPECT_ERROR(Boot(), Error, StartsWith("更新资源清单失败：BootstrapPackage，错误："));

  Ship(PlayMode::Offline, Name, {{"code", "100"}});
  EXPECT_EQ(Boot(), "100");

  // The same mode as at the beginning now gets past the initialization, as the package is already
  // up, and is refused as a launch mode.
  config->resourceEndpoints.playMode = PlayMode::Custom;
  EXPECT_ERROR(Boot(), NotSupportedError, "不支持的 Bootstrap 启动模式：Custom");
  // The mode is still Custom here, so the name is checked before the mode.
  config->resourceEndpoints.bootstrapPackageName = " ";
  EXPECT_ERROR(Boot(), Error, "Bootstrap 资源包名称未配置。");
}

TEST_F(Bootstrap, ACancelledStartUpEndsInTheNextFrameWhileItsManifestLoadsOn) {
  Begin(PlayMode::Web);
  std::stop_source stop;
  const Task<> startUp = AssetPackageManager::Instance().InitializeBootstrapPackageForLaunchAsync(stop.get_token());
  // A request at the server proves that loading has begun, so the stop arrives in the middle of
  // the work and not before it.
  StepUntil([&] { return !TakeRequests().empty(); });
  stop.request_stop();
  Step();
  EXPECT_THROW(startUp.Result(), CancelledError);
  // Cancelling ends the wait of the caller, not the load itself, which still makes the package
  // valid some frames later.
  StepUntil([] { return PackageLibrary::FindPackage(Name)->IsValid(); });
}

}  // namespace
}  // namespace Assets::AOTScript
