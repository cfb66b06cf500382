/*
 * Loads assets and scenes from two shipped packages in offline mode and checks what a caller gets
 * back: a handle that completes later, null with a warning, or an exception. The constructor
 * prepares both packages at version 100, so the tests can load at once. StepUntil drives the
 * frames in which a suspended scene load goes on.
 */
#include "assets/asset_package_tools.h"
#include "support/client_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;

class Loading : public Testing::ClientTest {
 protected:
  Loading() {
    Ship(PlayMode::Offline, "MainAssetPackage", {{"Door.prefab", "{}"}});
    Ship(PlayMode::Offline, "SceneAssetPackage", {{"Town.scene", R"({"children": [{"name": "Well"}]})"}});
    for (const char* name : {"MainAssetPackage", "SceneAssetPackage"}) {
      Await(manager.PreparePackageDownloadAsync(name, 100));
    }
  }

  // As a member initializer this runs before the constructor's body, so the manager exists when
  // the packages are shipped and prepared.
  AssetPackageManager& manager = StartManager(PlayMode::Offline);
};

TEST_F(Loading, AssetsAreTemplatesOfTheMainPackageByDefaultAndNoLoadWaits) {
  for (const auto& handle :
       {AssetPackageTools::LoadAssetSync("Door.prefab"), AssetPackageTools::LoadAssetAsync("Door.prefab")}) {
    Await(handle->Completion());
    EXPECT_EQ(handle->Instantiate()->Name(), "Door");
  }
  // Even the load called Sync returns unfinished, though the same asset was loaded just before, so
  // callers must await Completion.
  EXPECT_FALSE(AssetPackageTools::LoadAssetSync("Door.prefab")->IsDone());
  EXPECT_EQ(Read(" MainAssetPackage\t", "Door.prefab"), "{}");
  // Blanks around a package name are ignored, but those in a location count as part of it.
  EXPECT_THAT(Read("MainAssetPackage", " Door.prefab"), StartsWith("failed"));
}

TEST_F(Loading, ABadPackageNameIsAWarningForAnAssetAndAnErrorForAScene) {
  EXPECT_EQ(manager.LoadAssetAsync("a", " "), nullptr);
  // Package names are compared with their case.
  EXPECT_EQ(manager.LoadAssetAsync("a", "mainassetpackage"), nullptr);
  EXPECT_THAT(log.Lines(),
              ElementsAre("W [Asset] [AssetPackageManager] Package name is empty, location=a",
                          "W [Asset] [AssetPackageManager] Package not found: mainassetpackage, location=a"));
  EXPECT_ERROR(manager.LoadSceneAsync("s", " "), InvalidOperationError, "Scene package name is empty. location=s");
  EXPECT_ERROR(manager.LoadSceneAsync("s", " X "), InvalidOperationError, "Scene package not found: X, location=s");
}

TEST_F(Loading, ASceneReplacesTheOldOneUnlessItIsAdditiveAndWaitsIfItIsSuspended) {
  const auto old = SceneObject::Create();
  // The last argument holds the load before activation: the objects of the scene do not exist
  // until Activate, which creates them at once.
  const auto held = manager.LoadSceneAsync("Town.scene", LoadSceneMode::Additive, ScenePhysicsMode::None, true);
  StepUntil([&] { return held->IsHeld(); });
  EXPECT_FALSE(SceneObject::Find("Well"));
  held->Activate();
  EXPECT_TRUE(SceneObject::Find("Well"));
  EXPECT_TRUE(old);

  Await(manager.LoadSceneAsync("Town.scene")->Completion());
  EXPECT_EQ(Scenes::ActiveName(), "Town");
  // The reference turns false because a load that is not additive destroys the objects that were
  // there before.
  EXPECT_FALSE(old);
}

}  // namespace
}  // namespace Assets::AOTScript
