/*
 * Runs the loaders of HotUpdatePackageLauncher against small packages that each test makes for
 * itself. Most tests ship their files as package P, await a loader, and then look at the returned
 * modules, the log, the web requests or the lifetime of an asset. Taking the log or the requests
 * also empties them, so an expectation covers only what came since the last take.
 */
#include "launch/hot_update_package_launcher.h"

#include "core/log_settings.h"
#include "launch/asset_handle_retainer.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/resources.h"
#include "platform/engine/scenes.h"
#include "platform/packages/content_folder.h"
#include "sample_content.h"
#include "support/client_test.h"

namespace Assets::AOTScript::Asset {
namespace {

using namespace Ovra;
using namespace ::testing;
using Testing::SampleModule;
using Loader = HotUpdatePackageLauncher;

class HotUpdate : public Testing::ClientTest {
 protected:
  // Makes `files` the package "P", and lets plain lines into the log.
  void Provide(const Testing::ContentFiles& files) {
    Ship(PlayMode::Offline, "P", files);
    Await(StartManager(PlayMode::Offline).PreparePackageDownloadAsync("P", 100));
    // Comes last, so that plain lines from preparing the package stay out of the exact lists that
    // the tests expect.
    Logging::LogSettings::SetCategories(Logging::LogCategory::All);
  }
};

TEST_F(HotUpdate, LoadsModulesInOrderAndReusesThemByName) {
  // Byte order marks, an ideographic space, an empty line and three kinds of line end still leave
  // three entries. The last one, absent/COUNTER.DLL.Bytes, is no file of the package: it works
  // only because its name, without folder, ending and case, is that of the loaded Counter.
  Provide({
      {"list", "\uFEFF a/Counter.dll.bytes \r\n\r\n\u3000\uFEFFRenamed.dll\rabsent/COUNTER.DLL.Bytes\n\uFEFF"},
      {"a/Counter.dll.bytes", SampleModule("1/Counter.dll.bytes")},
      {"Renamed.dll", SampleModule("CounterUser.dll.bytes")},
  });
  const auto modules = Await(Loader::LoadAssembliesFromManifestAsync("list", "P", {}));
  const auto loaded = CodeModules::Loaded();
  // The modules of the list begin at index 1, since one module is there before them. The third
  // entry gives the same module as the first.
  EXPECT_THAT(modules, ElementsAre(loaded.at(1), loaded.at(2), loaded.at(1)));
  const std::string prefix = "L [Asset] [HotUpdatePackageLauncher] ";
  // Counter's own line comes first because its code runs during the load, before the loader
  // reports it. Renamed.dll is reported as CounterUser, the name of the module and not of the
  // file.
  EXPECT_THAT(
      log.Take(),
      ElementsAre("L counter 1 counts 1", prefix + "Loaded DLL: Counter. package=P, location=a/Counter.dll.bytes",
                  prefix + "Loaded DLL: CounterUser. package=P, location=Renamed.dll",
                  prefix + "Reused loaded DLL: Counter. package=P, location=absent/COUNTER.DLL.Bytes"));

  std::stop_source stopped;
  stopped.request_stop();
  // Neither the unknown package nor the stopped token matters for a module that is already loaded.
  EXPECT_EQ(Loader::LoadAssemblyAsync("counter.dll", "Absent", stopped.get_token()).Result(), modules[0]);
  // With its endings in this order the name does not count as Counter, so the stopped token takes
  // effect.
  EXPECT_THROW(Loader::LoadAssemblyAsync("Counter.bytes.dll", "P", stopped.get_token()).Result(), CancelledError);
}

TEST_F(HotUpdate, RejectedMetadataIsAnErrorLineAndTheNextEntryFollows) {
  Provide({{"list", "Bad.dll.bytes\nOvra.dll.bytes"},
           {"Bad.dll.bytes", "MZ"},
           {"Ovra.dll.bytes", R"({"module": "Ovra", "interfaceVersion": 1})"}});
  // A rejected record does not throw, whereas an absent file does, as the next test shows with
  // lists-absent.
  Await(Loader::LoadMetadataAssembliesFromManifestAsync("list", "P", {}));
  EXPECT_THAT(
      log.Lines(),
      ElementsAre(
          "E [Asset] [HotUpdatePackageLauncher] Rejected metadata DLL: Bad. code=1, package=P, location=Bad.dll.bytes",
          "L [Asset] [HotUpdatePackageLauncher] Loaded metadata DLL: Ovra. package=P, location=Ovra.dll.bytes"));
}

TEST_F(HotUpdate, EveryFailureNamesItsFile) {
  // The file blank has content but no entry, which gives another message than the empty file. A
  // leading # does not make a comment: #absent is looked up as a location.
  Provide({{"empty", ""},
           {"blank", " \n\uFEFF\n"},
           {"lists-absent", "#absent"},
           {"lists-itself", "lists-itself"},
           {"unknown.prefab", R"({"components": [{"type": "Unknown"}]})"}});
  // The messages are prefixes, so those that end in "error=" leave the reason open. The row for
  // package Q names a location that P has, so only the package can be at fault.
  for (const auto& [location, package, message] : {
           std::tuple{" ", "P", "Manifest location is required."},
           {"blank", "Q", "Load dll manifest handle failed. package=Q, location=blank"},
           {"absent", "P", "Load dll manifest asset failed. package=P, location=absent, error="},
           {"empty", "P", "dll manifest asset is empty. package=P, location=empty"},
           {"blank", "P", "DLL manifest is empty. package=P, location=blank"},
           {"lists-absent", "P", "Load assembly asset failed. package=P, location=#absent, error="},
           {"lists-itself", "P", "The bytes are not a code module."},
       }) {
    EXPECT_ERROR(Await(Loader::LoadAssembliesFromManifestAsync(location, package, {})), Error, StartsWith(message));
  }
  for (const auto& [location, package, message] : {
           std::tuple{" ", "P", "Asset location is required."},
           {"a", " ", "Package name is required."},
           {"a", "Q", "Load launcher handle failed. package=Q, location=a"},
           {"blank", "P", "Instantiate launcher failed. package=P, location=blank, error=Cannot load 'blank'"},
           {"unknown.prefab", "P",
            "Cannot instantiate 'unknown.prefab': 'unknown': no component type 'Unknown' is registered"},
       }) {
    EXPECT_ERROR(Await(Loader::InstantiateLauncherAsync(location, package, {})), Error, StartsWith(message));
  }
  EXPECT_ERROR(Await(Loader::LoadMetadataAssembliesFromManifestAsync("lists-absent", "P", {})), InvalidOperationError,
               StartsWith("Load metadata asset failed."));
  EXPECT_THAT(log.Lines(), Each(Not(HasSubstr("Unknown")))) << "It is the caller's to log.";
}

TEST_F(HotUpdate, AListOpensEachBundleOnceAndKeepsNone) {
  // Files of one folder share a bundle, except for a large one. Here that makes four: the root
  // with both lists and CounterUser.dll, the folder code, the folder records with a and b, and
  // records/large.
  Publish("P", 100,
          {{"modules", "code/Counter.dll\nCounterUser.dll"},
           {"CounterUser.dll", SampleModule("CounterUser.dll.bytes")},
           {"code/Counter.dll", SampleModule("1/Counter.dll.bytes")},
           {"metadata", "records/a\nrecords/large\nrecords/b"},
           {"records/a", "{}"},
           {"records/large", std::string(ContentFolder::LargeFileSize, ' ')},
           {"records/b", "{}"}});
  AssetPackageManager& manager = StartManager(PlayMode::Web);
  Await(manager.ActivateDownloadedPackageAsync(Await(manager.PreparePackageDownloadAsync("P", 100))));
  // Drops the requests of the start and the activation, so that the counts below are those of the
  // loaders alone.
  TakeRequests();
  Await(Loader::LoadAssembliesFromManifestAsync("modules", "P", {}));
  // The root and code. The root serves the list and later CounterUser.dll, with code/Counter.dll
  // in between, yet is requested once.
  EXPECT_THAT(TakeRequests(), SizeIs(2));
  Await(Loader::LoadMetadataAssembliesFromManifestAsync("metadata", "P", {}));
  // The root again, as nothing kept it open after the first list, then records and records/large.
  EXPECT_THAT(TakeRequests(), SizeIs(3)) << "A large file is a bundle of its own, apart from the rest of its folder";
  Await(Loader::LoadAssembliesFromManifestAsync("modules", "P", {}));
  EXPECT_THAT(TakeRequests(), SizeIs(1)) << "Only the list is read again, since both modules are loaded";
}

TEST_F(HotUpdate, CancellingLetsTheModuleInFlightLoad) {
  Provide({{"Counter.dll", SampleModule("1/Counter.dll.bytes")}});
  std::stop_source stop;
  const auto loading = Loader::LoadAssemblyAsync("Counter.dll", "P", stop.get_token());
  // The load has already begun here. A token that is stopped before the call makes it throw
  // instead, as in the first test.
  stop.request_stop();
  EXPECT_EQ(Await(loading)->name, "Counter");
}

// What a game's first step may do to its own launcher object.
struct EndsItself final : Component {
  // The object is gone before the loader can return it.
  void OnCreate() override { Owner()->DestroyNow(); }
};
struct EndsItselfLater final : Component {
  void OnCreate() override { Owner()->Destroy(); }
};
struct LoadsTheNextScene final : Component {
  void OnCreate() override { Scenes::Load(*Resources::Load<ObjectTemplate>("Next")); }
};

// Makes the three types known by the names that the prefabs in the next test use.
const ComponentTypes<EndsItself, EndsItselfLater, LoadsTheNextScene> componentTypes;

TEST_F(HotUpdate, ALauncherObjectKeepsItsAssetUntilItIsDestroyedHoweverItEnds) {
  PutResource("Next.json", "{}");
  Provide({{"Game.prefab", "{}"},
           {"Inactive.prefab", R"({"active": false})"},
           {"EndsItself.prefab", R"({"components": [{"type": "EndsItself"}]})"},
           {"EndsItselfLater.prefab", R"({"components": [{"type": "EndsItselfLater"}]})"},
           {"LoadsTheNextScene.prefab", R"({"components": [{"type": "LoadsTheNextScene"}]})"}});
  for (const auto& [location, endsInItsFrame] : {std::pair{"Game.prefab", false},
                                                 {"Inactive.prefab", false},
                                                 {"EndsItself.prefab", true},
                                                 {"EndsItselfLater.prefab", true},
                                                 {"LoadsTheNextScene.prefab", true}}) {
    // The probe loads the asset only to get a weak pointer to it. It is released after the
    // launcher object exists, so that the asset cannot expire and be loaded anew in between.
    const auto probe = AssetPackageManager::Instance().LoadAssetAsync(location, "P");
    Await(probe->Completion());
    const std::weak_ptr<Object> asset = probe->AssetObject()->weak_from_this();
    const auto game = Await(Loader::InstantiateLauncherAsync(location, "P", {}));
    // From here on only the launcher object can keep the asset alive.
    probe->Release();
    EXPECT_EQ(bool(game), !endsInItsFrame) << location;
    // An inactive object holds its asset like an active one. The three that end themselves must
    // have let go of it already.
    EXPECT_EQ(asset.expired(), endsInItsFrame) << location;

    // Held across the destruction on purpose: the asset has to go when the object is destroyed,
    // not when the last reference to the retainer does.
    const auto retainer = game ? game->GetComponent<AssetHandleRetainer>() : nullptr;
    if (game) game->Destroy();
    Step();
    EXPECT_TRUE(asset.expired()) << location << ", also while someone still holds its retainer";
  }
  EXPECT_THAT(log.Lines(), IsEmpty());
}

}  // namespace
}  // namespace Assets::AOTScript::Asset
