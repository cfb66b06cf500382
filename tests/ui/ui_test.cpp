/*
 * Runs the scripted windows and prepares a client for each test. The constructor writes the two
 * interface resources before anything asks for the UIManager, and Mount then packs, opens and
 * checks a package. Windows and models report to the one shared `script`, whose hooks let a test
 * act or throw inside a step. Its census and handles later show whether an opening left something
 * behind.
 */
#include "ui_test.h"

#include "assets/asset_bundle_decryption_configurator.h"
#include "assets/asset_package_manager.h"
#include "platform/base/format.h"
#include "platform/engine/component_registry.h"
#include "platform/packages/package_library.h"

namespace Assets::AOTScript::UI::Testing {
namespace {

const ComponentTypes<Plain, Kept, Many, Ask, KeptAsk> componentTypes;

}  // namespace

void Script::Reach(const std::string& step) {
  // The step is recorded first, so it is seen even if its hook throws. The hook leaves the map
  // before it runs, so reaching the same step from inside it does not run it again.
  steps.push_back(step);
  if (const auto hook = once.extract(step)) hook.mapped()();
  if (atEveryStep) atEveryStep();
}

void Model::OnInitialize(const std::any& args) {
  received = args;
  if (const int* number = AnyCast<int>(args)) argument = *number;
  // Holds the very model that owns it, so a model that is not disposed shows up in the census.
  Disposables().Add(Disposable([circle = Ref(this), counted = script.census] {}));
  script.Reach("OnInitialize");
}

void Model::Dispose() {
  PopupViewModel::Dispose();
  script.Reach("Dispose");
}

UITest::UITest() {
  // The camera's mask 32 is 1 << 5, the layer of the root. The names differ from those that the
  // started interface must have.
  PutResource("UICamera.json", R"({"name": "A", "components": [{"type": "Camera", "cullingMask": 32}]})");
  PutResource("UIRoot.json", R"({"name": "B", "layer": 5, "components": [{"type": "Canvas"}]})");
  AssetPackageManager::Instance().Init();
}

void UITest::TearDown() {
  // Hooks may refer to locals of a test that has ended, so they go before the teardown, which can
  // still reach steps.
  script.once.clear();
  script.atEveryStep = nullptr;
  ViewTest::TearDown();
  script.handles.clear();
}

void UITest::Mount(const std::string& package, const ContentFiles& files) const {
  Ovra::Testing::PackBuiltIn(package, "1", files);
  OfflineOptions options;
  AssetBundleDecryptionConfigurator::ConfigureLocal(&options.builtIn);
  const auto mounted = PackageLibrary::CreatePackage(package);
  Await(mounted->InitializeAsync(options)->Completion());
  Await(mounted->LoadManifestAsync("1", 0)->Completion());
  ASSERT_TRUE(mounted->IsValid());
}

void UITest::MountWindows(ContentFiles more) const {
  for (const std::string name : {"Plain", "Kept", "Many", "Ask", "KeptAsk"}) {
    // Does not overwrite, so a template passed in `more` under the same name wins.
    more.emplace(name + ".prefab", WindowAsset(name));
  }
  Mount("MainAssetPackage", more);
}

std::string UITest::WindowAsset(std::string_view component, bool active) {
  // Small, centred and scaled on purpose: a window fills the screen only if its opening resets all
  // of this.
  return Format(R"({{"active": {}, "scale": [2, 2, 2], "components": [
    {{"type": "RectangleTransform", "anchors": [0.5, 0.5, 0.5, 0.5], "offsets": [-1, -1, 1, 1]}}, {{"type": "{}"}}]}})",
                active, component);
}

void UITest::ExpectUnloaded(std::string_view location, std::string_view package) const {
  const auto handle = AssetPackageManager::Instance().LoadAssetAsync(location, package);
  Await(handle->Completion());
  // Watches without owning, so once this handle is released the asset expires unless another
  // handle holds it.
  const auto asset = handle->AssetObject()->weak_from_this();
  handle->Release();
  // A load that was given up runs to its end, and has the template until then.
  EXPECT_NO_THROW(StepUntil([&] { return asset.expired(); })) << location;
}

void UITest::ExpectNothingLeft() {
  Step();
  EXPECT_THAT(SceneObject::FindComponents<CanvasGroup>(), IsEmpty());
  EXPECT_THAT(script.handles, Each(Pointee(Property(&AssetHandle::IsValid, false))));
  // The one count left is the script's own.
  EXPECT_EQ(script.census.use_count(), 1);
}

}  // namespace Assets::AOTScript::UI::Testing
