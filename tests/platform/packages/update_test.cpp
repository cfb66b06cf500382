/*
 * Runs package updates against a local HTTP server and checks what ends up in the cache, which
 * requests were made and which error is reported. A typical test publishes a version, restarts the
 * client, prepares a downloader, which puts the manifest in the cache, then downloads the bundles
 * and activates the version. A restart keeps the cache, so later steps see what earlier ones left.
 * TakeRequests() empties the request list, so it is called before a step whose requests are
 * counted. A handler given to `fault` returns true if it has answered, and false to let the
 * published file be served.
 */
#include <atomic>

#include "assets/asset_bundle_crypto.h"
#include "package_test.h"
#include "platform/base/crypto.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text.h"
#include "platform/packages/content_folder.h"
#include "support/file_size_limit.h"
#include "support/open_file_limit.h"

namespace Ovra::Testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace ::testing;
using Assets::AOTScript::AssetBundleCrypto;
using httplib::Request;
using httplib::Response;
using Update = PackageTest;

// Promises a gigabyte, and sends what `next` writes for as long as it returns true.
void Stream(Response& response, std::function<bool(httplib::DataSink&)> next) {
  // 1 << 30 is 1,073,741,824 bytes. The tests end long before that many are sent, so a response
  // stops when `next` returns false or the connection closes.
  response.set_content_provider(1U << 30, "application/octet-stream",
                                [next](std::size_t, std::size_t, httplib::DataSink& sink) { return next(sink); });
}

// Sends nothing, but looks every 5 ms whether the client is still there. Once it has hung up, the
// result is false and the server thread is free again.
void Stall(Response& response) {
  Stream(response, [](httplib::DataSink& sink) { return std::this_thread::sleep_for(5ms), sink.is_writable(); });
}

// A byte after each pause, never silent and never done.
void Trickle(Response& response, std::chrono::milliseconds pause) {
  // A pause of 50 ms makes 20 bytes a second, one of 500 ms makes 2. A failed write returns false
  // and ends the stream.
  Stream(response, [pause](httplib::DataSink& sink) { return std::this_thread::sleep_for(pause), sink.write("x", 1); });
}

bool IsForBundle(const Request& request) { return request.path.ends_with(".bundle"); }

// Flips the lowest bit of the last byte. The size stays the same, so a check of the size alone
// cannot notice. The file must not be empty, since back() needs a character.
void FlipLastByte(const fs::path& path) {
  std::string content = ReadTextFile(path);
  content.back() ^= 1;
  PutFile(path, content);
}

constexpr const char* ForeignKey = "Version 2 of package 'Game' was not packed with this client's key";

std::shared_ptr<const MemoryDecryptor> WrongKey() {
  return MakeDecryptor(
      [](ByteView, std::string_view) -> Bytes { throw InvalidDataError("Bundle authentication failed."); });
}

// What the hash file of that manifest holds, before it is encrypted.
std::string SealOf(const std::string& manifest) { return "OVRASEAL" + ToHex(Sha256(AsBytes(manifest))); }

// Makes 0/file with the content 0, 1/file with the content 1, and so on. A folder becomes one
// bundle, so `count` is also the number of bundles to download.
ContentFiles Folders(int count) {
  ContentFiles files;
  for (int i = 0; i < count; ++i) files[Format("{}/file", i)] = std::to_string(i);
  return files;
}

TEST_F(Update, FetchesOnlyWhatChangedAndNeedsNoNetworkAfterwards) {
  PackBuiltIn("Game", "1", {{"same/a", "a"}, {"changed/b", "old"}});
  Publish("2", {{"same/a", "a"}, {"changed/b", "new"}, {"added/c", "c"}});
  RestartInHostMode(true);
  ASSERT_EQ(Activate("1"), "");
  EXPECT_EQ(package->CreateDownloader({})->TotalCount(), 0);

  const auto downloader = Prepare("2");
  DownloadProgress last;
  downloader->ProgressChanged().Subscribe([&](const DownloadProgress& progress) { last = progress; }).Detach();
  EXPECT_EQ(Download(downloader), "");
  EXPECT_EQ(last.downloadedCount, 2);
  EXPECT_EQ(last.downloadedBytes, downloader->TotalBytes());
  // Two for the manifest and its hash file, two for the bundles of `changed` and `added`. The
  // bundle of `same` comes from the built-in content.
  EXPECT_EQ(TakeRequests().size(), 4U);
  EXPECT_EQ(Read("changed/b"), "old");

  RestartInHostMode(true);
  UpdateTo("2");
  EXPECT_EQ(Read("changed/b") + Read("same/a"), "newa");
  EXPECT_THAT(TakeRequests(), IsEmpty());
}

TEST_F(Update, ABadHostCostsNothingButATryAndNeverReachesTheCache) {
  using Answer = std::function<void(Response&, std::string)>;
  // Pairs a part of the expected error with a way to answer wrongly. Some differ from a good
  // answer in one point: the 500 carries the right file, the flipped bit at index 100 keeps the
  // size, and substr(1) drops a single byte. `write(...) && false` sends one byte and then breaks
  // off.
  const std::pair<const char*, Answer> cases[] = {
      {"status 404", [](Response& out, auto) { out.status = 404, out.body = std::string(5000, 'x'); }},
      {"status 500", [](Response& out, auto file) { out.status = 500, out.body = file; }},
      {"match its hash", [](Response& out, auto file) { file[100] ^= 1, out.body = file; }},
      {"bytes instead of", [](Response& out, auto file) { out.body = file.substr(1); }},
      {"remaining", [](Response& out, auto) { Stream(out, [](auto& sink) { return sink.write("x", 1) && false; }); }},
      {"longer than", [](Response& out, auto) { Stream(out, [](auto& sink) { return sink.write("endless", 7); }); }},
      {"stalled", [](Response& out, auto) { Stall(out); }},
      {"slower than", [](Response& out, auto) { Trickle(out, 50ms); }},
  };
  Publish("2", {{"a", "text"}});
  RestartInHostMode();
  for (const auto& [error, answer] : cases) {
    SCOPED_TRACE(error);
    const auto failBelow = [&](std::string prefix) {
      fault.Set([prefix, answer](const Request& in, Response& out, const std::string& file) {
        return IsForBundle(in) && in.path.starts_with(prefix) && (answer(out, file), true);
      });
    };
    const bool slow = error == std::string("stalled") || error == std::string("slower than");
    // The two slow cases get a short window so that they fail quickly. For the others, 20 s keeps
    // the speed limit from striking first. The trickle of 20 bytes a second is below the 1000
    // asked for but never silent, hence an error of its own.
    const DownloaderOptions options{.retryCount = 0,
                                    .lowSpeedLimit = {.bytesPerSecond = 1000, .window = slow ? 500ms : 20s}};
    failBelow("/");
    EXPECT_THAT(Download(Prepare("2", options)), AllOf(HasSubstr(error), HasSubstr("/main/"), HasSubstr("/spare/")));
    EXPECT_THAT(CachedBundles(), IsEmpty());

    failBelow("/main");
    EXPECT_EQ(Download(Prepare("2", options)), "");
    // remove_all counts the folder and the one bundle in it, so 2 also shows that no draft was
    // left. It clears the cache for the next case as well.
    EXPECT_EQ(fs::remove_all(Cache() / "Bundles"), 2U);
  }
}

TEST_F(Update, RetriesAsOftenAsToldAndKeepsFinishedFiles) {
  Publish("2", Folders(3));
  RestartInHostMode();
  const auto downloader = Prepare("2", {.maxConcurrency = 1, .retryCount = 2});
  TakeRequests();
  // Handlers run on the server's threads, so the counter is atomic. It is shared so that copies of
  // the handler count together. 503 is not zero, so assigning it also yields true, which means
  // answered.
  fault.Set([served = std::make_shared<std::atomic<int>>()](const Request&, Response& out, const std::string&) {
    return ++*served > 2 && (out.status = 503);
  });
  std::vector<DownloadResult> results;
  downloader->Completed().Subscribe([&](const DownloadResult& result) { results.push_back(result); }).Detach();
  EXPECT_THAT(Download(downloader), HasSubstr("503"));
  EXPECT_THAT(results, ElementsAre(FieldsAre("Game", false, downloader->ErrorText())));
  // Two good bundles, then for the third one try and two retries at two hosts each: 2 + 3 * 2 = 8.
  EXPECT_EQ(TakeRequests().size(), 2U + 3 * 2);

  fault.Set(nullptr);
  UpdateTo("2");
  EXPECT_THAT(TakeRequests(), Contains(EndsWith(".bundle")).Times(1));
}

TEST_F(Update, ACancelledDownloadKeepsFinishedFiles) {
  Publish("2", Folders(3));
  RestartInHostMode();
  const auto downloader = Prepare("2", {.maxConcurrency = 1});
  const auto served = std::make_shared<std::atomic<int>>();
  fault.Set([served](const Request& in, Response& out, const std::string&) {
    return IsForBundle(in) && ++*served > 2 && (Stall(out), true);
  });
  downloader->Start();
  // With a concurrency of 1 the third request starts after the first two bundles are complete, so
  // the cancel meets two finished files and one open transfer.
  StepUntil([&] { return *served == 3; });
  downloader->Cancel();
  StepUntil([&] { return downloader->IsDone(); });
  EXPECT_THAT(CachedBundles(), SizeIs(2));

  fault.Set(nullptr);
  TakeRequests();
  UpdateTo("2");
  EXPECT_THAT(TakeRequests(), Contains(EndsWith(".bundle")).Times(1));
}

TEST_F(Update, LeavesADeadMainHostAloneAndIsNotPacedByFrames) {
  Publish("2", Folders(20));
  RestartInHostMode();
  hosts->main = "http://127.0.0.1:1";
  Prepare("2");
  hosts->main = server.Url("/main");
  fault.Set([](const Request& in, Response& out, auto&) { return in.path.starts_with("/main") && (out.status = 502); });

  Activate("2");
  const auto downloader = package->CreateDownloader({.maxConcurrency = 2});
  downloader->Start();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Waits without StepUntil(), so the download has to go on without frames. Each new downloader
  // counts the bundles that are still absent from the cache.
  while (package->CreateDownloader({})->TotalCount() > 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(Outcome(downloader), "");
  // Asking the main host first for each of the 20 bundles would give at least 20 requests. Fewer
  // than 10 means that it was passed over after some failures.
  EXPECT_LT(std::ranges::count_if(TakeRequests(), [](auto& path) { return path.starts_with("/main"); }), 10);
}

TEST_F(Update, HonoursConcurrencyAndStopsAtACancelOrAtQuit) {
  Publish("2", Folders(6));
  RestartInHostMode();
  fault.Set([](const Request& in, Response& out, auto&) { return IsForBundle(in) && (Stall(out), true); });
  const auto startStalled = [&] {
    const auto downloader = Prepare("2", {.maxConcurrency = 3});
    TakeRequests();
    downloader->Start();
    // The list was emptied after the manifest was fetched, so three entries mean three open bundle
    // requests. None of them ends by itself.
    StepUntil([&] { return requests.Get().size() >= 3; });
    return downloader;
  };

  const auto cancelled = startStalled();
  std::jthread([&] { cancelled->Cancel(); }).join();
  EXPECT_EQ(Outcome(cancelled), "The download was cancelled.");
  EXPECT_EQ(TakeRequests().size(), 3U);

  const auto interrupted = startStalled();
  const auto load = package->LoadManifestAsync("3", 60);
  Engine::Quit();
  // Quitting ends open work with an exception from Result(), whereas Cancel() gave an error text.
  // It leaves neither partial files nor log lines.
  EXPECT_THROW(interrupted->Completion().Result(), CancelledError);
  EXPECT_THROW(load->Completion().Result(), CancelledError);
  EXPECT_THAT(CachedBundles(), IsEmpty());
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(Update, AFullDiskFailsTheUpdateAndLeavesTheClientBootable) {
  PackBuiltIn("Game", "1", {{"a", "old"}});
  Publish("2", {{"a", std::string(100'000, 'n')}});
  {
    // The limit lasts as long as this object, here to the end of the block. The built-in manifest
    // cannot be copied to the cache, which is logged, but version 1 still starts. Version 2 fails
    // because it cannot be stored.
    const auto full = LimitFileSize(10);
    RestartInHostMode(true);
    EXPECT_THAT(log.Take(), ElementsAre(HasSubstr("is not cached")));
    EXPECT_EQ(Activate("1"), "");
    EXPECT_THAT(Activate("2"), HasSubstr("Cannot write"));
  }
  RestartInHostMode(true);
  const auto downloader = Prepare("2");
  TakeRequests();

  const auto full = LimitFileSize(10);
  EXPECT_THAT(Download(downloader), StartsWith("Cannot write"));
  EXPECT_EQ(TakeRequests().size(), 1U);  // No host and no retry can help.
  EXPECT_THAT(CachedBundles(), IsEmpty());
  RestartInHostMode(true);
  EXPECT_THAT(log.Take(), IsEmpty());  // The copy of the manifest is good, so nothing was written.
  EXPECT_EQ(Activate("1"), "");
  EXPECT_EQ(Read("a"), "old");
}

TEST_F(Update, ClientsThatShareTheCacheLeaveEachOthersDownloadsAloneAndFetchTheSameBundle) {
  Publish("2", {{"a", std::string(300'000, 'a')}});
  RestartInHostMode();
  const auto first = Prepare("2");
  const auto bundleRequests = std::make_shared<std::atomic<int>>();
  const auto resumed = std::make_shared<std::atomic<bool>>();
  fault.Set([=](const Request& in, Response& out, const std::string& file) {
    if (!IsForBundle(in) || ++*bundleRequests > 1) return false;
    // The provider runs after this handler has returned, so it holds its own copy of `file`.
    // `sent` is the offset reached so far: at 0 the first half goes out, and once `resumed` is
    // set, the rest.
    out.set_content_provider(file.size(), "application/octet-stream", [=](std::size_t sent, auto, auto& sink) {
      if (sent > 0 && !*resumed) return std::this_thread::sleep_for(1ms), sink.is_writable();  // Half, and a pause.
      return sink.write(&file[sent], sent == 0 ? file.size() / 2 : file.size() - sent);
    });
    return true;
  });
  first->Start();
  StepUntil([&] { return *bundleRequests == 1; });

  RestartInHostMode();  // Another client, on the same data folder.
  EXPECT_EQ(Download(Prepare("2")), "");
  *resumed = true;
  // The first client finishes although the other one has already put the same bundle in the cache.
  // One file remains, with no draft beside it.
  EXPECT_EQ(Outcome(first), "");
  EXPECT_EQ(Activate("2"), "");
  EXPECT_EQ(Read("a"), std::string(300'000, 'a'));
  EXPECT_THAT(CachedBundles(), SizeIs(1));
}

TEST_F(Update, MendsDamagedCachedBundlesButKeepsThemThroughAWrongKeyOrAReadError) {
  Publish("2", {{"a", "text"}});
  RestartInHostMode();
  UpdateTo("2");
  const fs::path bundle = CachedBundles().at(0);

  fs::resize_file(bundle, 10);
  EXPECT_EQ(package->CreateDownloader({})->TotalCount(), 1);
  EXPECT_EQ(Read("a"), "text");
  // This damage keeps the size, so it takes a load to find it. The load fetches the bundle again
  // and still succeeds.
  FlipLastByte(bundle);
  EXPECT_EQ(Read("a"), "text");

  // Under a wrong key good files look damaged, so they must not be deleted for that reason. The
  // empty request list after the right key is back shows that manifest and bundle were both kept.
  const auto rightKey = std::exchange(decryptor, WrongKey());
  RestartInHostMode();
  EXPECT_THAT(Activate("2"), HasSubstr(ForeignKey));
  EXPECT_THAT(Outcome(Prefetch("2")), HasSubstr(ForeignKey));
  decryptor = rightKey;
  RestartInHostMode();
  TakeRequests();
  UpdateTo("2");
  EXPECT_THAT(TakeRequests(), IsEmpty());

  // A file that cannot be read just now is not damaged, and serves the next load without a host.
  fs::remove_all(Published("2"));
  {
    const auto noMoreFiles = LimitOpenFiles();
    EXPECT_THAT(Read("a"), HasSubstr("Too many open files"));
  }
  EXPECT_EQ(Read("a"), "text");

  // Without a host the load fails, and the next start sees that the version is incomplete.
  FlipLastByte(bundle);
  EXPECT_THAT(Read("a"), HasSubstr("404"));
  EXPECT_EQ(package->CreateDownloader({})->TotalCount(), 1);
}

TEST_F(Update, ReplacesDamagedCachedManifestsAndDropsStaleDrafts) {
  PackBuiltIn("Game", "1", {{"a", "old"}});
  Publish("2", {{"a", "new"}});
  RestartInHostMode(true);
  const fs::path manifests = Cache() / "ManifestFiles";
  for (const char* name : {"Game_2.manifest", "Game_2.hash"}) {
    UpdateTo("2");
    FlipLastByte(manifests / name);
    UpdateTo("2");

    Activate("1");
    // Unlike UpdateTo(), which has just replaced the damaged file, Activate() reports the damaged
    // copy without a request, and version 1 stays active.
    FlipLastByte(manifests / name);
    TakeRequests();
    EXPECT_THAT(Activate("2"), HasSubstr("cached manifest"));
    EXPECT_THAT(TakeRequests(), IsEmpty());
    EXPECT_EQ(Read("a"), "old");
  }

  const std::string builtIn = ReadTextFile(manifests / "Game_1.manifest");
  FlipLastByte(manifests / "Game_1.manifest");
  // A draft such as an interrupted download leaves. The restart removes it and restores the
  // built-in manifest, so the bundle of version 2 is what remains.
  PutFile(Cache() / "Bundles/x.bundle.0badf00d.draft", "half");
  RestartInHostMode(true);
  EXPECT_EQ(ReadTextFile(manifests / "Game_1.manifest"), builtIn);
  EXPECT_EQ(CachedBundles().size(), 1U);
}

TEST_F(Update, TrustsNoVersionOrManifestFromAHost) {
  Publish("2", {{"a", "text"}});
  RestartInHostMode();
  hosts->version = "2";
  auto version = package->RequestVersionAsync(true, 60);
  EXPECT_EQ(Outcome(version), "");
  EXPECT_EQ(version->Version(), "2");
  EXPECT_THAT(TakeRequests(), ElementsAre(MatchesRegex("/main/2/Game.version\\?[0-9]+")));
  PutFile(Published("2") / "Game.version", " \uFEFF\uFEFF2\r\n");  // As some editors save it.
  EXPECT_EQ(Outcome(version = package->RequestVersionAsync(false, 60)), "");
  EXPECT_EQ(version->Version(), "2");

  // A version becomes part of URLs and file names, so dots and slashes could lead out of its
  // folder. It is refused whether it comes from a host or from the caller.
  PutFile(Published("2") / "Game.version", "../../x");
  EXPECT_THAT(Outcome(package->RequestVersionAsync(false, 60)), HasSubstr("A package version must be"));
  EXPECT_THAT(Activate("../2"), HasSubstr("A package version must be"));

  const std::string good = ReadTextFile(Published("2") / "Game_2.manifest");
  // Holds the text to find, its replacement and a part of the expected error. For example,
  // 9999999999 put before the digits of a size makes it too large, and the dependency 1 points
  // past the one bundle in the list, which has index 0.
  const std::tuple<const char*, const char*, const char*> edits[] = {
      {R"("sha256":")", R"("sha256":"../)", "hexadecimal"},
      {R"("size":)", R"("size":9999999999)", "out of range"},
      {R"("size":)", R"("size":-)", "size"},
      {R"("dependencies":[)", R"("dependencies":[1)", "not listed"},
      {R"(false,"locations":["a")", R"(true,"locations":[)", "exactly one"},
      {R"(["a")", R"(["a","a")", "twice"},
      {R"("format":1)", R"("format":2)", "not supported"},
      {R"("Game")", R"("Other")", "another package"},
      {R"("version":"2")", R"("version":"3")", "version 3"},
      {R"("base":1)", R"("base":2)", "base version 2"},
      {R"("base":1)", R"("base":0)", "base version 0"},
      {"}]}", "", "invalid"},
  };
  for (const auto& [from, to, error] : edits) {
    const std::string bad = ReplaceAll(good, from, to);
    PutFile(Published("2") / "Game_2.manifest", bad);
    // The seal is made anew and encrypted with the client's key, so the changed manifest passes
    // the check of its hash and is refused for its content.
    PutFile(Published("2") / "Game_2.hash", AsText(AssetBundleCrypto::Encrypt(AsBytes(SealOf(bad)), "Game_2.hash")));
    EXPECT_THAT(Activate("2"), HasSubstr(error)) << bad;
  }
  EXPECT_FALSE(package->IsValid());
  EXPECT_FALSE(fs::exists(Cache()));
}

TEST_F(Update, AHostWithoutTheKeyCannotMakeAManifestCount) {
  const std::string forged = R"({"format":1,"package":"Game","version":"2","base":1,"bundles":[]})";
  const std::string seal = SealOf(forged);
  // The host may have slipped the very text of a seal into the content, and so had it encrypted: as a bundle of a
  // folder, as a large file, and as a bundle that holds just its bytes, as a large one would.
  Publish("3", {{"small", seal}, {"large", seal + std::string(ContentFolder::LargeFileSize, ' ')}});
  // The first two are not encrypted at all. The third is, but for the context Game/small instead
  // of Game_2.hash, so it must not pass as a hash file.
  std::vector<std::pair<std::string, std::string>> hashFiles = {
      {ToHex(Sha256(AsBytes(forged))), ForeignKey},
      {seal, ForeignKey},
      {std::string(AsText(AssetBundleCrypto::Encrypt(AsBytes(seal), "Game/small"))), "another context"}};
  for (const auto& file : fs::directory_iterator(Published("3"))) hashFiles.emplace_back(ReadTextFile(file), "");
  Publish("1", {{"a", "old"}});

  for (const PlayModeOptions& mode :
       {PlayModeOptions(WebOptions{.network = FileSystem()}), {HostOptions{.cache = FileSystem()}}}) {
    Restart(mode);
    UpdateTo("1");
    PutFile(Published("2") / "Game_2.manifest", forged);
    for (const auto& [hashFile, error] : hashFiles) {
      PutFile(Published("2") / "Game_2.hash", hashFile);
      EXPECT_THAT(Outcome(Prefetch("2")), AllOf(StartsWith("Cannot download"), HasSubstr(error)));
      EXPECT_THAT(Activate("2"), StartsWith("Cannot download"));
    }
    EXPECT_FALSE(FileExists(Cache() / "ManifestFiles/Game_2.manifest"));
    EXPECT_EQ(Read("a"), "old");

    // The refused attempts must leave nothing behind that stands in the way of the genuine version
    // 2.
    Publish("2", {{"a", "new"}});
    UpdateTo("2");
    EXPECT_EQ(Read("a"), "new");
  }
}

TEST_F(Update, ACachedVersionServesOnlyTheBaseThatItCameFrom) {
  Publish("2", {{"a", "for base 1"}});
  RestartInHostMode();
  UpdateTo("2");
  fs::remove_all(Published("2"));

  // Now a client of another base uses the same cache. Activating finds the cached manifest and
  // refuses it without a request, while a prefetch asks the host, where version 2 no longer
  // exists.
  baseVersion = 2;
  RestartInHostMode();
  TakeRequests();
  EXPECT_THAT(Activate("2"), HasSubstr("base version 1"));
  EXPECT_THAT(TakeRequests(), IsEmpty());
  EXPECT_THAT(Outcome(Prefetch("2")), HasSubstr("404"));

  // That has cost its own base nothing, whichever mirror is named now. A client without a base takes what it has.
  hosts->main = server.Url("/spare");
  for (const int base : {1, 0}) {
    baseVersion = base;
    RestartInHostMode();
    TakeRequests();
    UpdateTo("2");
    EXPECT_THAT(TakeRequests(), IsEmpty());
  }

  // Set before Publish(), so that the new manifest is made for base 2. It then replaces the cached
  // one for base 1.
  baseVersion = 2;
  Publish("2", {{"a", "for base 2"}});
  RestartInHostMode();
  UpdateTo("2");
  EXPECT_EQ(Read("a"), "for base 2");
}

TEST_F(Update, AnIncompleteVersionIsAskedForAgainAndServesIfNoHostAnswers) {
  Publish("2", {{"a", "half uploaded"}});
  RestartInHostMode();
  Prepare("2");
  fs::remove_all(Published("2"));
  // The manifest was cached without its bundle, so it is asked for again. The host no longer has
  // it, which is logged, and the cached one serves instead. The download then fails at the bundle.
  EXPECT_THAT(Download(Prepare("2", {.retryCount = 0})), HasSubstr("404"));
  EXPECT_THAT(log.Take(), ElementsAre(HasSubstr("Cannot download 'Game_2.manifest'")));

  Publish("2", {{"a", "replaced"}});
  // This works because the manifest is asked for again: the cached one names a bundle that is no
  // longer published.
  UpdateTo("2");
  EXPECT_EQ(Read("a"), "replaced");
}

TEST_F(Update, AnAddressThatCannotBeFetchedIsNamed) {
  RestartInHostMode();
  hosts->main = hosts->spare = "Android";
  EXPECT_THAT(Activate("3"), HasSubstr("[Android/3/Game_3.manifest: The URL is not an http or https URL.]"));
}

TEST_F(Update, AStalledMainHostLeavesTheSpareItsShareOfTheTime) {
  Publish("2", {});
  RestartInHostMode();
  hosts->version = "2";
  fault.Set([](const Request& in, Response& out, auto&) { return in.path.starts_with("/main") && (Stall(out), true); });
  // The main host stays connected but silent. If it could use up the whole limit of 3, no time
  // would be left to ask the spare.
  EXPECT_EQ(Outcome(package->LoadManifestAsync("2", 3)), "");
}

TEST_F(Update, VersionFilesManifestsAndTheLoadsOfWebModeLeaveATricklingMainHostForTheSpare) {
  Publish("2", {{"a", "two"}});
  Publish("3", {});
  Restart(WebOptions{.network = FileSystem()});
  ASSERT_EQ(Activate("2"), "");
  fault.Set([](const Request& in, Response& out, auto&) {
    // At two bytes a second the promised size would take about 17 years, and since the host is
    // never silent, a check for silence alone would not give up on it.
    return in.path.starts_with("/main") && (Trickle(out, 500ms), true);
  });
  const auto load = package->LoadAssetAsync<TextAsset>("a");
  hosts->version = "3";
  const auto version = package->RequestVersionAsync(false, 0);
  const auto prefetch = package->PrefetchManifestAsync("3", 0);
  EXPECT_EQ(Outcome(load), "");
  EXPECT_EQ(Outcome(version), "");
  EXPECT_EQ(version->Version(), "3");
  EXPECT_EQ(Outcome(prefetch), "");
}

TEST_F(Update, OfManifestLoadsThatOverlapTheOneAskedForLastWins) {
  for (const char* version : {"1", "2", "3", "4", "5"}) Publish(version, {{"a", version}});
  RestartInHostMode();
  ASSERT_EQ(Activate("1"), "");
  // The version of a load whose first request the host holds back, that of a load asked for next, and how the first
  // ends. A load of the active version ends at once, and overtakes too.
  for (const auto& [earlier, later, outcome] :
       {std::tuple{"2", "3", "The load of version 2 was overtaken by that of 3."},
        {"4", "3", "The load of version 4 was overtaken by that of 3."},
        {"5", "5", ""}}) {
    // Shared, because the handler on a server thread may still use the flags after this pass has
    // ended.
    const auto held = std::make_shared<std::atomic<bool>>(false);
    const auto answered = std::make_shared<std::atomic<bool>>(false);
    // Frees the held server thread however this pass is left, even by an exception. Otherwise its
    // loop would not end.
    const ScopeExit answer([&] { answered->store(true); });
    fault.Set([=, path = Format("/{}/", earlier)](const Request& in, Response&, auto&) {
      // exchange() returns the old value, so just the first matching request is held. With 5 and 5
      // the second load asks for the same path and must get through.
      if (in.path.find(path) != std::string::npos && !held->exchange(true)) {
        while (!answered->load()) std::this_thread::sleep_for(1ms);
      }
      return false;
    });
    hosts->version = earlier;
    const auto first = package->LoadManifestAsync(earlier, 60);
    StepUntil([&] { return held->load(); });
    const std::string activeBefore = package->Version();
    hosts->version = later;
    const auto second = package->LoadManifestAsync(later, 60);
    // In the second pass version 3 is still active from the first, so its load is done at once. In
    // the other two the version has yet to be loaded.
    EXPECT_EQ(second->IsDone(), later == activeBefore);
    EXPECT_EQ(Outcome(second), "");
    // The first load may go on only now, when the later one has won. In the last pass both want
    // version 5, so the first succeeds too.
    answered->store(true);
    EXPECT_EQ(Outcome(first), outcome);
    EXPECT_EQ(package->Version(), later);
  }
  fault.Set(nullptr);
}

}  // namespace
}  // namespace Ovra::Testing
