#include "platform/engine/scenes.h"

#include "platform/base/immortal.h"

namespace Ovra {
namespace {

std::string& ActiveScene() {
  static auto& name = MakeImmortal<std::string>();
  return name;
}

}  // namespace

const std::string& Scenes::ActiveName() { return ActiveScene(); }

void Scenes::Load(const ObjectTemplate& scene, LoadSceneMode mode) {
  const auto oldRoots = Transform::Roots();
  const Ref<SceneObject> holder = scene.InstantiateInactive();
  if (mode == LoadSceneMode::Single) {
    for (const auto& root : oldRoots) {
      if (!root->Owner()->IsPersistent()) root->Owner()->DestroyNow();
    }
    ActiveScene() = holder->Name();
  }
  // Leaving the inactive holder is what starts them. It is gone if a destroy step has loaded yet another scene.
  if (holder) holder->GetTransform()->DetachChildren();
  holder->DestroyNow();
}

}  // namespace Ovra
