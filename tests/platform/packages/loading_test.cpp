#include <atomic>
#include <ranges>
#include <semaphore>

#include "assets/asset_bundle_crypto.h"
#include "package_test.h"
#include "platform/async/worker.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/field_reader.h"
#include "platform/packages/bundle_content.h"
#include "platform/packages/content_folder.h"
#include "support/heap.h"
#include "support/linked_templates.h"

namespace Ovra::Testing {
namespace {

using namespace ::testing;
using Assets::AOTScript::AssetBundleCrypto;

struct Sign final : Component {
  void ReadFields(const FieldReader& fields) override {
    fields.Read("text", text);
    fields.Read("next", next);
  }

  Ref<TextAsset> text;
  Ref<ObjectTemplate> next;
};

const ComponentTypes<Sign> componentTypes;

Synchronized<std::vector<std::string>> picturesBegun;  // Their locations, in the order their decodes began.
std::counting_semaphore<> pictureDecodes{0};           // Each decode of a picture waits for one.

struct Picture final : PlainAsset<Picture> {
  using PlainAsset::PlainAsset;

  static Ref<Picture> Decode(const AssetFile& file) {
    picturesBegun.With([&](auto& locations) { locations.push_back(file.location); });
    pictureDecodes.acquire();
    return MakeObject<Picture>(file.bytes);
  }
};

// An asset that loads, while it is decoded, the one whose location its file holds.
struct Chained final : Object {
  static Ref<Chained> Decode(const AssetFile& file) {
    const auto chained = MakeObject<Chained>();
    chained->next = file.store->Load<Chained>(AsText(file.bytes.View()));
    return chained;
  }
  Ref<Chained> next;
};

#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Allocations on every thread, from the start of the process.
std::atomic<long> allocations = 0;
const bool countsAllocations =
    __sanitizer_install_malloc_and_free_hooks([](const volatile void*, std::size_t) { ++allocations; },
                                              [](const volatile void*) {}) != 0;
#else
const bool countsAllocations = false;
std::atomic<long> allocations = 0;
#endif

// Files each in a bundle of their own, named "NAME-i/file".
ContentFiles Folders(std::string_view name, int count, const std::string& content = "") {
  ContentFiles files;
  for (int i = 0; i < count; ++i) files[Format("{}-{}/file", name, i)] = content;
  return files;
}

class Loading : public PackageTest {
 protected:
  Loading() {
    decryptor = MakeDecryptor([this](ByteView stored, std::string_view context) {
      const int now = ++reading;
      mostAtOnce.With([now](int& most) { most = std::max(most, now); });
      Bytes plain = AssetBundleCrypto::Decrypt(stored, context);
      ++decryptions;
      decrypted.With([&](auto& contexts) { contexts.emplace_back(context); });
      if (AsText(plain).find("slow") != std::string_view::npos) slowReads.acquire();
      --reading;
      return plain;
    });
  }

  void TearDown() override {
    slowReads.release(100);
    pictureDecodes.release(100);
    PackageTest::TearDown();
  }

  void StartOffline(const ContentFiles& files) {
    PackBuiltIn("Game", "1", files);
    Restart(OfflineOptions{FileSystem()});
    Activate("1");
    decryptions = 0;
    decrypted.Set({});
  }

  // Starts offline with `files` and two more, whose reads hold both places to read until `slowReads` lets them go.
  std::vector<std::shared_ptr<AssetHandle>> StartWithBothReadsBusy(ContentFiles files) {
    const std::string large = "slow" + std::string(ContentFolder::LargeFileSize, ' ');
    files.merge(ContentFiles{{"slow-a", large}, {"slow-b", large}});
    StartOffline(files);
    std::vector<std::shared_ptr<AssetHandle>> busy;
    for (const char* location : {"slow-a", "slow-b"}) busy.push_back(package->LoadAssetAsync<TextAsset>(location));
    StepUntil([&] { return decryptions == 2; });
    return busy;
  }

  // The modes that download what they load.
  std::vector<PlayModeOptions> DownloadingModes() const {
    return {WebOptions{.network = FileSystem()}, HostOptions{.cache = FileSystem()}};
  }

  // Starts afresh in `mode`, with nothing cached, and activates the version "1" that was published.
  void StartWithEmptyCache(const PlayModeOptions& mode) {
    std::filesystem::remove_all(Cache());
    Restart(mode);
    Activate("1");
  }

  std::shared_ptr<SceneHandle> LoadScene(const char* location, LoadSceneMode mode, bool activate = true) const {
    return package->LoadSceneAsync(location, mode, ScenePhysicsMode::None, activate, 100);
  }

  std::counting_semaphore<> slowReads{0};  // A bundle that says "slow" waits for one.
  std::atomic<int> decryptions = 0;
  Synchronized<std::vector<std::string>> decrypted;  // Their contexts, in order.
  std::atomic<int> reading = 0;
  Synchronized<int> mostAtOnce{0};
};

TEST_F(Loading, EveryPlayModeServesTheSameContentWithItsReferences) {
  const std::string large(ContentFolder::LargeFileSize, 'L');
  const ContentFiles files = {
      {"Doors/Front.prefab", R"({"components": [{"type": "Sign", "next": "Halls/Hall.prefab"}]})"},
      {"Halls/Hall.prefab",
       R"({"components": [{"type": "Sign", "text": "Words/large", "next": "Doors/Front.prefab"}]})"},
      {"Words/large", large},
      {"Words/empty", ""},
      {"Words/.hidden", "x"},
  };
  PutSimulatedContent("Game", files);
  PackBuiltIn("Game", "1", files);
  Publish("2", files);
  hosts->version = "2";

  const PlayModeOptions modes[] = {EditorSimulateOptions{}, OfflineOptions{FileSystem()},
                                   WebOptions{.network = FileSystem()}, HostOptions{.cache = FileSystem()}};
  for (const PlayModeOptions& mode : modes) {
    SCOPED_TRACE(mode.index());
    EXPECT_FALSE(std::filesystem::exists(Cache()));
    Restart(mode);
    EXPECT_THAT(Read("Words/empty"), HasSubstr("no active manifest"));
    const auto version = package->RequestVersionAsync(false, 60);
    ASSERT_EQ(Outcome(version), "");
    ASSERT_EQ(Outcome(package->LoadManifestAsync(version->Version(), 60)), "");
    EXPECT_EQ(package->Version(), version->Version());
    EXPECT_EQ(package->CreateDownloader({})->TotalCount(), std::holds_alternative<HostOptions>(mode) ? 4 : 0);

    const auto handle = package->LoadAssetAsync<ObjectTemplate>("Doors/Front.prefab");
    ASSERT_EQ(Outcome(handle), "");
    const Ref<ObjectTemplate> hall = handle->Instantiate()->GetComponent<Sign>()->next;
    handle->Release();
    EXPECT_TRUE(hall->Instantiate()->GetComponent<Sign>()->text->Text() == large);
    EXPECT_EQ(Read("Words/empty"), "");
    EXPECT_THAT(Read("Words/.hidden"), HasSubstr("has no 'Words/.hidden'"));
  }
}

TEST_F(Loading, WebModePrefersTheFilesBesideTheBuildAndKeepsItsAddressesThroughAPrefetch) {
  Publish("1", {{"near/a", "a"}});
  Publish("2", {{"near/a", "a"}, {"far/b", "b"}});
  Publish("3", {{"far/b", "changed"}});
  for (const std::string& root : {Published("1").string(), server.Url("/spare/1")}) {
    FileSystemParameters beside = FileSystem();
    beside.root = root;
    Restart(WebOptions{FileSystem(), beside});
    Activate("2");
    Prepare("3");
    TakeRequests();
    EXPECT_EQ(Read("near/a"), "a");
    EXPECT_THAT(TakeRequests(), Each(StartsWith("/spare/1/")));
    EXPECT_EQ(Read("far/b"), "b");
  }
}

TEST_F(Loading, AFailedInitializationMayBeRepeatedButNotAnotherOne) {
  PackageLibrary::Start();
  package = PackageLibrary::CreatePackage("Game");
  EXPECT_THROW(PackageLibrary::CreatePackage("../Game"), ArgumentError);
  EXPECT_THAT(Activate("1"), HasSubstr("not initialized"));
  EXPECT_THAT(Outcome(package->InitializeAsync(EditorSimulateOptions{})), HasSubstr("does not exist"));
  EXPECT_THAT(Outcome(package->InitializeAsync(OfflineOptions{})), HasSubstr("Game.version"));

  PackBuiltIn("Game", "1", {{"a", "text"}});
  const auto initialization = package->InitializeAsync(OfflineOptions{});
  EXPECT_THROW(package->InitializeAsync(OfflineOptions{}), InvalidOperationError);
  EXPECT_EQ(Outcome(initialization), "");
  EXPECT_THAT(Activate("1"), HasSubstr("no decryptor"));  // Nothing loads unauthenticated.

  const auto broken = MakeDecryptor([](ByteView, std::string_view) -> Bytes { throw Error("Broken."); });
  Restart(OfflineOptions{
      {.decryptors = {{DecryptorSlot::AssetBundle, broken}, {DecryptorSlot::AssetBundleFallback, decryptor}}}});
  Activate("1");
  EXPECT_EQ(Read("a"), "text");
}

TEST_F(Loading, ABundleIsLoadedOnceAndFreedWithItsLastHandle) {
  StartOffline({{"a", "1"}, {"b", "2"}});
  const auto first = package->LoadAssetAsync<TextAsset>("a");
  auto second = package->LoadAssetAsync<TextAsset>("a");
  EXPECT_EQ(Outcome(first) + Outcome(second), "");
  EXPECT_EQ(first->AssetObject(), second->AssetObject());

  first->Release();
  EXPECT_FALSE(first->IsValid() || first->AssetObject());
  EXPECT_EQ(Read("b"), "2");
  EXPECT_EQ(decryptions, 1);

  second.reset();
  EXPECT_EQ(Read("b"), "2");
  EXPECT_EQ(decryptions, 2);
}

TEST_F(Loading, AnAssetIsOneObjectWhetherATemplateNamesItOrItIsLoaded) {
  StartOffline({{"Doors/Front.prefab", R"({"components": [{"type": "Sign", "text": "Words/hello"}]})"},
                {"Words/hello", "hello"}});
  for (const bool templateFirst : {true, false}) {
    SCOPED_TRACE(templateFirst);
    std::shared_ptr<AssetHandle> door;
    const auto load = [&] {
      door = package->LoadAssetAsync<ObjectTemplate>("Doors/Front.prefab");
      EXPECT_EQ(Outcome(door), "");
    };
    if (templateFirst) load();
    const auto hello = package->LoadAssetAsync<TextAsset>("Words/hello");
    EXPECT_EQ(Outcome(hello), "");
    if (!templateFirst) load();
    EXPECT_EQ(door->Instantiate()->GetComponent<Sign>()->text, hello->AssetObject<TextAsset>());
  }
}

TEST_F(Loading, WhatIsReleasedLeavesNothingBehind) {
  const std::string filler(900 << 10, 'f');
  ContentFiles files = Folders("icon", 1501);
  files.merge(ContentFiles{{"Shop/name", "twelve bytes"},
                           {"Shop/a", filler},
                           {"Shop/b", filler},
                           {"Shop/c", filler},
                           {"World/World.scene", R"({"children": [{"name": "Hill"}]})"},
                           {"World/map", filler}});
  StartOffline(files);
  EXPECT_EQ(Read("icon-1500/file"), "");  // What the first load of all makes once.

  std::size_t before = HeapInUse();
  for (int i = 0; i < 1500; i += 100) {
    std::vector<std::shared_ptr<AssetHandle>> handles;
    for (int j = i; j < i + 100; ++j) handles.push_back(package->LoadAssetAsync<TextAsset>(Format("icon-{}/file", j)));
    for (const auto& handle : handles) EXPECT_EQ(Outcome(handle), "");
  }
  decrypted.Set({});
  Step();
  const double perBundle = (static_cast<double>(HeapInUse()) - static_cast<double>(before)) / 1500;
  EXPECT_LT(perBundle, 8);

  before = HeapInUse();
  Ref<TextAsset> name;
  {
    const auto handle = package->LoadAssetAsync<TextAsset>("Shop/name");
    EXPECT_EQ(Outcome(handle), "");
    name = handle->AssetObject<TextAsset>();
  }
  Step();
  EXPECT_EQ(name->Text(), "twelve bytes");
  EXPECT_LT(HeapInUse(), before + (64 << 10));

  // A held scene that nobody may activate any more lets go of its bundle, which the next load then reads again.
  decryptions = 0;
  auto held = LoadScene("World/World.scene", LoadSceneMode::Single, false);
  StepUntil([&] { return held->IsHeld(); });
  std::weak_ptr<Operation> handle = held->shared_from_this();
  held.reset();
  EXPECT_TRUE(handle.expired());
  EXPECT_EQ(Read("World/map"), filler);
  EXPECT_EQ(decryptions, 2);
  EXPECT_EQ(Transform::Roots().size(), 0U);
}

TEST_F(Loading, AReleasedLoadIsNeitherReadNorDownloaded) {
  const ContentFiles files = Folders("icon", 40);
  const auto busy = StartWithBothReadsBusy(files);
  std::vector<std::shared_ptr<AssetHandle>> icons;
  for (const auto& [location, text] : files) icons.push_back(package->LoadAssetAsync<TextAsset>(location));
  for (const auto& icon : icons) icon->Release();
  const auto shown = package->LoadAssetAsync<TextAsset>("icon-7/file");
  slowReads.release(2);
  EXPECT_EQ(Outcome(shown), "");
  EXPECT_EQ(decryptions, 3);

  // Downloads wait in a line of their own, four at a time.
  Publish("1", files);
  std::counting_semaphore<> answers{0};
  std::atomic<int> asked = 0;
  for (const PlayModeOptions& mode : DownloadingModes()) {
    SCOPED_TRACE(mode.index());
    StartWithEmptyCache(mode);
    TakeRequests();
    fault.Set([&](const auto&, auto&, const auto&) {
      if (++asked <= 4) answers.acquire();
      return false;
    });
    icons.clear();
    for (const auto& [location, text] : Folders("icon", 20)) {
      icons.push_back(package->LoadAssetAsync<TextAsset>(location));
    }
    StepUntil([&] { return asked == 4; });
    for (const auto& icon : icons) icon->Release();
    const auto shown = package->LoadAssetAsync<TextAsset>("icon-30/file");
    answers.release(4);
    EXPECT_EQ(Outcome(shown), "");
    EXPECT_THAT(TakeRequests(), SizeIs(5));
    fault.Set(nullptr);
    asked = 0;
  }
}

TEST_F(Loading, AHigherPriorityLiftsABundleThatAnEarlierLoadQueued) {
  const ContentFiles files = Folders("preload", 40);
  std::vector<std::shared_ptr<AssetHandle>> loads = StartWithBothReadsBusy(files);
  for (const auto& [location, text] : files) loads.push_back(package->LoadAssetAsync<TextAsset>(location));

  const auto scene = package->LoadAssetAsync<TextAsset>("preload-39/file", 100);
  slowReads.release();
  EXPECT_EQ(Outcome(scene), "");
  slowReads.release();
  for (const auto& load : loads) EXPECT_EQ(Outcome(load), "");
  EXPECT_EQ(decrypted.Get().at(2), "Game/preload-39/");
}

TEST_F(Loading, ALiftLastsAsLongAsTheLoadThatLifted) {
  const auto busy = StartWithBothReadsBusy(Folders("bundle", 3));
  const auto lifted = package->LoadAssetAsync<TextAsset>("bundle-0/file");
  const auto lift = package->LoadAssetAsync<TextAsset>("bundle-0/file", 100);
  const auto smallerLift = package->LoadAssetAsync<TextAsset>("bundle-0/file", 60);
  const auto between = package->LoadAssetAsync<TextAsset>("bundle-1/file", 80);
  const auto below = package->LoadAssetAsync<TextAsset>("bundle-2/file", 50);
  lift->Release();
  slowReads.release();  // One place to read, passed on from read to read.
  for (const auto& load : {lifted, smallerLift, between, below}) EXPECT_EQ(Outcome(load), "");
  EXPECT_THAT(decrypted.Get(), ElementsAre(_, _, "Game/bundle-1/", "Game/bundle-0/", "Game/bundle-2/"));
}

TEST_F(Loading, AMoreUrgentDecodeOvertakesThoseQueuedAndAReleasedOneLeavesTheQueue) {
  ContentFiles files = Folders("preload", 40);
  files.merge(ContentFiles{{"scene/file", ""}, {"scene/held", ""}});
  StartOffline(files);
  const auto held = package->LoadAssetAsync<TextAsset>("scene/held");  // So that the scene's bundle is in memory.
  ASSERT_EQ(Outcome(held), "");
  std::vector<std::shared_ptr<AssetHandle>> preloads;
  for (int i = 0; i < 40; ++i) preloads.push_back(package->LoadAssetAsync<Picture>(Format("preload-{}/file", i)));
  const std::size_t workers = Detail::WorkerCount();
  StepUntil([&] { return picturesBegun.Get().size() == workers; });  // The rest wait for a thread.

  const auto scene = package->LoadAssetAsync<Picture>("scene/file", 100);
  for (int i = 20; i < 40; ++i) preloads[i]->Release();
  pictureDecodes.release();  // One thread, and so one decode after the other, in the order of the queue.
  StepUntil([&] { return picturesBegun.Get().size() == workers + 1; });
  EXPECT_EQ(picturesBegun.Get().back(), "scene/file");

  pictureDecodes.release(100);
  EXPECT_EQ(Outcome(scene), "");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Outcome(preloads[i]), "");
  const std::vector<std::string> begun = picturesBegun.Get();
  EXPECT_THAT(begun, SizeIs(21));
  for (int i = 20; i < 40; ++i) EXPECT_THAT(begun, Not(Contains(Format("preload-{}/file", i))));
}

TEST_F(Loading, ReleasingEndsAWaitAsAFailedLoadAndBadTemplatesSayWhy) {
  StartOffline({{"broken", "{"}, {"dangling", R"({"components": [{"type": "Sign", "text": "gone"}]})"}});
  const auto released = package->LoadAssetAsync<TextAsset>("broken");
  const Task<> wait = released->Completion();
  released->Release();
  EXPECT_NO_THROW(wait.Result());

  EXPECT_THAT(Outcome(package->LoadAssetAsync<ObjectTemplate>("broken")), HasSubstr("Cannot load 'broken'"));
  const auto dangling = package->LoadAssetAsync<ObjectTemplate>("dangling");
  EXPECT_EQ(Outcome(dangling), "");
  EXPECT_FALSE(dangling->Instantiate());
  EXPECT_THAT(log.Take(), ElementsAre(AllOf(HasSubstr("'dangling'"), HasSubstr("gone"))));
  EXPECT_EQ(released->Status(), OperationStatus::Failed);
  EXPECT_FALSE(released->AssetObject());
}

TEST_F(Loading, TwoBundlesAreReadAtATimeAndAHigherPriorityOvertakesTheQueue) {
  const std::string large = "slow" + std::string(ContentFolder::LargeFileSize, ' ');
  StartOffline({{"a", large}, {"b", large}, {"c", large}, {"d", large}, {"urgent", ""}});
  std::vector<std::shared_ptr<AssetHandle>> loads;
  for (const char* location : {"a", "b", "c", "d"}) loads.push_back(package->LoadAssetAsync<TextAsset>(location));
  const auto urgent = package->LoadAssetAsync<TextAsset>("urgent", 1);
  StepUntil([&] { return decryptions >= 2; });

  slowReads.release();
  EXPECT_EQ(Outcome(urgent), "");  // Without overtaking, the third would hold up the rest.
  slowReads.release(3);
  for (const auto& load : loads) EXPECT_EQ(Outcome(load), "");
  EXPECT_EQ(mostAtOnce.Get(), 2);
}

TEST_F(Loading, ReadsDoNotWaitForFrames) {
  ContentFiles files;
  for (int i = 0; i < 20; ++i) files[Format("{}/file", i)] = "";
  StartOffline(files);
  for (const auto& [location, text] : files) package->LoadAssetAsync<TextAsset>(location);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (decryptions < 20) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::yield();
  }
}

TEST_F(Loading, QuittingEndsEveryQueuedLoadWithoutReadingIt) {
  ContentFiles files;
  for (int i = 0; i < 100; ++i) files[Format("{}/file", i)] = "slow";
  StartOffline(files);
  std::vector<Task<>> loads;
  for (const auto& [location, text] : files) {
    loads.push_back(package->LoadAssetAsync<TextAsset>(location)->Completion());
  }
  package.reset();
  const Disposable joining = Engine::JoiningThreads().Subscribe([&] { slowReads.release(100); });
  Engine::Quit();
  for (const Task<>& load : loads) EXPECT_THROW(load.Result(), CancelledError);
  EXPECT_EQ(decryptions, 2);
}

TEST_F(Loading, QuittingBeginsNoDecodeThatWaitsForAThread) {
  StartOffline(Folders("icon", 10));
  std::vector<Task<>> loads;
  for (int i = 0; i < 10; ++i)
    loads.push_back(package->LoadAssetAsync<Picture>(Format("icon-{}/file", i))->Completion());
  StepUntil([&] { return picturesBegun.Get().size() == Detail::WorkerCount(); });
  package.reset();
  const Disposable joining = Engine::JoiningThreads().Subscribe([&] { pictureDecodes.release(100); });
  Engine::Quit();
  EXPECT_EQ(picturesBegun.Get().size(), Detail::WorkerCount());
}

// The game quits after the test, which must not wait for the worker that decodes them.
TEST_F(Loading, AssetsThatNeedEachOtherToBeDecodedFailTheirLoads) {
  StartOffline({{"loop/a", "loop/b"}, {"loop/b", "loop/a"}, {"self/c", "self/c"}});
  EXPECT_THAT(Outcome(package->LoadAssetAsync<Chained>("loop/a")), HasSubstr("loop/a -> loop/b -> loop/a"));
  EXPECT_THAT(Outcome(package->LoadAssetAsync<Chained>("self/c")), HasSubstr("self/c -> self/c"));
}

TEST_F(Loading, ScenesLoadSingleOrAdditiveAndCanBeHeld) {
  StartOffline({{"Town.scene", R"({"children": [{"name": "Well"}]})"},
                {"Cave.scene", R"({"children": [{"name": "Bat"}]})"},
                {"Bad.scene", R"({"children": [{"components": [{"type": "Unknown"}]}]})"}});
  EXPECT_EQ(Outcome(LoadScene("Town.scene", LoadSceneMode::Single)), "");
  EXPECT_EQ(Outcome(LoadScene("Cave.scene", LoadSceneMode::Additive)), "");
  EXPECT_THAT(Outcome(LoadScene("Bad.scene", LoadSceneMode::Single)), HasSubstr("Unknown"));
  EXPECT_EQ(Transform::Roots().size(), 2U);

  const auto held = LoadScene("Cave.scene", LoadSceneMode::Single, false);
  StepUntil([&] { return held->IsHeld(); });
  EXPECT_FALSE(held->IsDone());
  EXPECT_EQ(Scenes::ActiveName(), "Town");
  held->Activate();
  EXPECT_TRUE(held->Succeeded());
  EXPECT_EQ(Scenes::ActiveName(), "Cave");
  EXPECT_EQ(Transform::Roots().size(), 1U);
}

TEST_F(Loading, TheSceneAskedForLastStays) {
  using enum LoadSceneMode;
  StartOffline(
      {{"large/World.scene", R"({"children": [{"name": "slow"}]})"}, {"Menu.scene", "{}"}, {"Bad.scene", "{"}});
  const auto held = LoadScene("Menu.scene", Single, false);
  const auto overtaken = LoadScene("large/World.scene", Single);
  EXPECT_EQ(Outcome(LoadScene("Menu.scene", Single)), "");
  slowReads.release();
  EXPECT_THAT(Outcome(overtaken), HasSubstr("overtaken"));
  EXPECT_EQ(Scenes::ActiveName(), "Menu");

  // One that fails overtakes nothing, and a held one is asked for only when it is let go.
  const auto world = LoadScene("large/World.scene", Single);
  EXPECT_NE(Outcome(LoadScene("Bad.scene", Single)), "");
  slowReads.release();
  EXPECT_EQ(Outcome(world), "");
  held->Activate();
  EXPECT_EQ(Outcome(held), "");
  EXPECT_EQ(Scenes::ActiveName(), "Menu");
}

TEST_F(Loading, ScenesTakeTheirPlacesInTheOrderInWhichTheyWereAskedFor) {
  using enum LoadSceneMode;
  const char* town = R"({"children": [{"name": "Well"}]})";
  const char* hud = R"({"children": [{"name": "Map"}]})";
  StartOffline({{"Town.scene", town}, {"slow-town/Town.scene", town}, {"Hud.scene", hud}, {"slow-hud/Hud.scene", hud}});
  const auto roots = [] {
    std::vector<std::string> names;
    for (const auto& root : Transform::Roots()) names.push_back(root->Owner()->Name());
    return names;
  };
  struct Case {
    LoadSceneMode town, hud;
    bool hudArrivesFirst;
    std::vector<std::string> roots;
    bool townIsOvertaken;
  };
  for (const auto& [townMode, hudMode, hudArrivesFirst, expectedRoots, townIsOvertaken] : {
           Case{Single, Additive, true, {"Well", "Map"}, false},
           {Single, Single, true, {"Map"}, true},
           {Additive, Single, true, {"Map"}, true},
           {Additive, Additive, true, {"Old", "Well", "Map"}, false},
           {Single, Additive, false, {"Well", "Map"}, false},
           {Single, Single, false, {"Map"}, false},
           {Additive, Single, false, {"Map"}, false},
           {Additive, Additive, false, {"Old", "Well", "Map"}, false},
       }) {
    SCOPED_TRACE(Format("{} {} {}", static_cast<int>(townMode), static_cast<int>(hudMode), hudArrivesFirst));
    for (const auto& root : Transform::Roots()) root->Owner()->DestroyNow();
    SceneObject::Create("Old");
    std::shared_ptr<SceneHandle> townLoad;
    std::shared_ptr<SceneHandle> hudLoad;
    if (hudArrivesFirst) {
      townLoad = LoadScene("slow-town/Town.scene", townMode);
      hudLoad = LoadScene("Hud.scene", hudMode, /*activate=*/false);
      StepUntil([&] { return hudLoad->IsHeld(); });
      hudLoad->Activate();  // Asked for now, with its bytes at hand.
    } else {
      townLoad = LoadScene("Town.scene", townMode);
      hudLoad = LoadScene("slow-hud/Hud.scene", hudMode);
      StepUntil([&] { return townLoad->IsDone(); });
    }
    slowReads.release();
    EXPECT_EQ(Outcome(townLoad), townIsOvertaken ? "The scene was overtaken by a later one." : "");
    EXPECT_EQ(Outcome(hudLoad), "");
    EXPECT_EQ(roots(), expectedRoots);
  }
}

TEST_F(Loading, AFailedSceneHoldsUpNoLaterOne) {
  StartOffline({{"slow-bad/Bad.scene", "{"},
                {"slow-unknown/Bad.scene", R"({"children": [{"components": [{"type": "Unknown"}]}]})"},
                {"Hud.scene", R"({"children": [{"name": "Map"}]})"}});
  for (const char* bad : {"slow-bad/Bad.scene", "slow-unknown/Bad.scene"}) {
    const auto badLoad = LoadScene(bad, LoadSceneMode::Single);
    const auto hudLoad = LoadScene("Hud.scene", LoadSceneMode::Additive);
    slowReads.release();
    EXPECT_THAT(Outcome(badLoad), Not(IsEmpty()));
    EXPECT_EQ(Outcome(hudLoad), "");
  }
  EXPECT_EQ(Transform::Roots().size(), 2U);
}

// A chain of templates, each in a bundle of its own and naming the next, and layers of templates that each name every
// template of the next layer, cost no more to open than the same bundles named by one template.
TEST_F(Loading, OpeningATemplateCostsWhatItReaches) {
  if (!countsAllocations) GTEST_SKIP() << "Only a sanitizer counts allocations.";
  const auto level = [](int i) { return Format("level-{}/Level.prefab", i); };
  const auto layer = [](int k) {
    std::vector<std::string> nodes;
    for (int j = 0; j < 10; ++j) nodes.push_back(Format("layer-{}-{}/Node.prefab", k, j));
    return nodes;
  };
  std::map<std::string, std::vector<std::string>> chain;
  for (int i = 0; i < 60; ++i) chain[level(i)] = i < 59 ? std::vector{level(i + 1)} : std::vector<std::string>{};
  std::map<std::string, std::vector<std::string>> layers{{"top/Top.prefab", layer(0)}};
  for (int k = 0; k < 5; ++k) {
    for (const std::string& node : layer(k)) layers[node] = k < 4 ? layer(k + 1) : std::vector<std::string>{};
  }

  for (const auto& [links, first] : {std::pair{chain, level(0)}, {layers, "top/Top.prefab"}}) {
    SCOPED_TRACE(first);
    StartOffline(Graph(links, "Sign"));
    const auto allocationsToOpen = [&](const std::string& location) {
      const long before = allocations;
      auto handle = package->LoadAssetAsync<ObjectTemplate>(location);
      EXPECT_EQ(Outcome(handle), "");
      const long opening = allocations - before;
      handle.reset();
      Step();
      return opening;
    };
    const long simplest = allocationsToOpen("all/All.prefab");
    EXPECT_EQ(decryptions, links.size() + 1);
    EXPECT_LT(allocationsToOpen(first), 3 * simplest);
    EXPECT_EQ(decryptions, 2 * links.size() + 1);
  }
}

// Each level of a chain of 120, opened, held and made, refers to the next: finding the next level's store keeps about a
// hundred bytes a level, where a map of every file below each level would keep some 400 KB, more than the levels
// themselves.
TEST_F(Loading, AChainOfHeldTemplatesKeepsWhatEachNamesAndNoMore) {
  const auto level = [](int i) { return Format("level-{}/Level.prefab", i); };
  std::map<std::string, std::vector<std::string>> chain;
  for (int i = 0; i < 120; ++i) chain[level(i)] = i < 119 ? std::vector{level(i + 1)} : std::vector<std::string>{};
  StartOffline(Graph(chain, "Sign"));
  const auto heapToHold = [&](const std::vector<std::string>& locations) {
    const std::size_t before = HeapInUse();
    std::vector<std::shared_ptr<AssetHandle>> handles;
    for (const std::string& location : locations) {
      handles.push_back(package->LoadAssetAsync<ObjectTemplate>(location));
      EXPECT_EQ(Outcome(handles.back()), "");
    }
    for (const auto& handle : handles) handle->Instantiate()->DestroyNow();
    const std::size_t held = HeapInUse() - before;
    handles.clear();
    Step();
    return held;
  };
  const std::size_t simplest = heapToHold({"all/All.prefab"});  // The same templates, named by one.
  std::vector<std::string> levels;
  for (int i = 0; i < 120; ++i) levels.push_back(level(i));
  EXPECT_LT(heapToHold(levels), 2 * simplest);
}

// Through loops and diamonds of templates, each in a bundle of its own, whichever is opened first.
TEST_F(Loading, ATemplateIsOneObjectWhicheverTemplateNamesIt) {
  const std::map<std::string, std::vector<std::string>> links = {{"a/T.prefab", {"b/T.prefab", "d/T.prefab"}},
                                                                 {"b/T.prefab", {"c/T.prefab"}},
                                                                 {"c/T.prefab", {"b/T.prefab", "d/T.prefab"}},
                                                                 {"d/T.prefab", {"e/T.prefab"}},
                                                                 {"e/T.prefab", {"g/T.prefab"}},
                                                                 {"g/T.prefab", {"h/T.prefab"}},
                                                                 {"h/T.prefab", {"e/T.prefab", "i/T.prefab"}},
                                                                 {"i/T.prefab", {}}};
  StartOffline(Graph(links, "Sign"));
  for (const bool topFirst : {true, false}) {
    SCOPED_TRACE(topFirst);
    Step();  // Lets go of what the last round held.
    decryptions = 0;
    std::map<std::string, std::shared_ptr<AssetHandle>> handles;
    const auto open = [&](const std::string& location) {
      handles[location] = package->LoadAssetAsync<ObjectTemplate>(location);
      EXPECT_EQ(Outcome(handles[location]), "");
    };
    if (topFirst) std::ranges::for_each(links | std::views::keys, open);
    if (!topFirst) std::ranges::for_each(links | std::views::keys | std::views::reverse, open);
    for (const auto& [location, named] : links) {
      const Ref<SceneObject> instance = handles[location]->Instantiate();
      const std::vector<Ref<Transform>> children = instance->GetTransform()->Children();
      ASSERT_EQ(children.size(), named.size());
      for (std::size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(children[i]->Owner()->GetComponent<Sign>()->next, handles[named[i]]->AssetObject())
            << location << " names " << named[i];
      }
      instance->DestroyNow();
    }
    EXPECT_EQ(decryptions, links.size());
  }
}

TEST(BundleFormat, IsStableAndNeverReadsPastItsEnd) {
  const Bytes whole = SerializeBundle({{"a", SharedBytes(Bytes{7, 8})}});
  EXPECT_EQ(ToHex(whole), "4f565241424e44310100000061020000000708");
  for (std::size_t size = 0; size < whole.size(); ++size) {
    if (size != 8) EXPECT_THROW(ParseBundle(SharedBytes(whole).Slice(0, size)), InvalidDataError) << size;
  }
}

TEST_F(Loading, ALoadThatJoinsAWithdrawnDownloadStillGetsItsBundle) {
  Publish("1", Folders("icon", 1));
  for (const PlayModeOptions& mode : DownloadingModes()) {
    SCOPED_TRACE(mode.index());
    StartWithEmptyCache(mode);
    std::binary_semaphore answer{0};
    std::atomic<int> asked = 0;
    fault.Set([&](const auto&, auto&, const auto&) {
      if (++asked == 1) answer.acquire();
      return false;
    });
    const auto dropped = package->LoadAssetAsync<TextAsset>("icon-0/file");
    StepUntil([&] { return asked == 1; });
    dropped->Release();
    const auto wanted = package->LoadAssetAsync<TextAsset>("icon-0/file");
    answer.release();
    EXPECT_EQ(Outcome(wanted), "");
    fault.Set(nullptr);
  }
}

TEST_F(Loading, ADroppedHeldSceneEndsAsFailedAndNotAsCancelled) {
  StartOffline({{"World/World.scene", R"({"children": [{"name": "Hill"}]})"}});
  auto held = LoadScene("World/World.scene", LoadSceneMode::Single, false);
  StepUntil([&] { return held->IsHeld(); });
  const Task<> done = held->Completion();
  held.reset();
  EXPECT_NO_THROW(Await(done));
}

TEST_F(Loading, AnAssetHeldFromAnEarlierVersionDoesNotServeTheNextOne) {
  const std::string door = R"({"components": [{"type": "Sign", "text": "Words/hello"}]})";
  Publish("1", {{"Doors/Front.prefab", door}, {"Words/hello", "hello"}});
  Publish("2", {{"Doors/Front.prefab", door}, {"Words/hello", "hi"}});
  Restart(WebOptions{.network = FileSystem()});
  Activate("1");
  const auto first = package->LoadAssetAsync<ObjectTemplate>("Doors/Front.prefab");
  ASSERT_EQ(Outcome(first), "");
  Activate("2");
  const auto second = package->LoadAssetAsync<ObjectTemplate>("Doors/Front.prefab");
  ASSERT_EQ(Outcome(second), "");
  EXPECT_EQ(second->Instantiate()->GetComponent<Sign>()->text->Text(), "hi");
}

// The hall that the door named is the one loaded directly, and once the door is let go, it keeps the door's bundle no
// longer.
TEST_F(Loading, ATemplateThatAnotherNamedKeepsOnlyItsOwnBundles) {
  StartOffline({{"Doors/Front.prefab", R"({"components": [{"type": "Sign", "next": "Halls/Hall.prefab"}]})"},
                {"Halls/Hall.prefab", "{}"}});
  auto door = package->LoadAssetAsync<ObjectTemplate>("Doors/Front.prefab");
  ASSERT_EQ(Outcome(door), "");
  const Ref<SceneObject> instance = door->Instantiate();
  const auto hall = package->LoadAssetAsync<ObjectTemplate>("Halls/Hall.prefab");
  ASSERT_EQ(Outcome(hall), "");
  EXPECT_EQ(hall->AssetObject(), instance->GetComponent<Sign>()->next);
  instance->DestroyNow();
  door->Release();
  door.reset();
  Step();
  decryptions = 0;
  EXPECT_EQ(Outcome(package->LoadAssetAsync<ObjectTemplate>("Doors/Front.prefab")), "");
  EXPECT_EQ(decryptions, 1);
}

// Each is one object however it is reached, and neither keeps the other's bundle once both are let go.
TEST_F(Loading, TemplatesThatNameEachOtherAreOneObjectEachAndGoWhenReleased) {
  StartOffline({{"Doors/Front.prefab", R"({"components": [{"type": "Sign", "next": "Halls/Hall.prefab"}]})"},
                {"Halls/Hall.prefab", R"({"components": [{"type": "Sign", "next": "Doors/Front.prefab"}]})"}});
  auto door = package->LoadAssetAsync<ObjectTemplate>("Doors/Front.prefab");
  ASSERT_EQ(Outcome(door), "");
  auto hall = package->LoadAssetAsync<ObjectTemplate>("Halls/Hall.prefab");
  ASSERT_EQ(Outcome(hall), "");
  for (const auto& [from, to] : {std::pair{door, hall}, {hall, door}}) {
    const Ref<SceneObject> instance = from->Instantiate();
    EXPECT_EQ(instance->GetComponent<Sign>()->next, to->AssetObject());
    instance->DestroyNow();
  }
  door->Release();
  hall->Release();
  door.reset();
  hall.reset();
  Step();
  decryptions = 0;
  EXPECT_EQ(Outcome(package->LoadAssetAsync<ObjectTemplate>("Halls/Hall.prefab")), "");
  EXPECT_EQ(decryptions, 2);
}

}  // namespace
}  // namespace Ovra::Testing
