#include "platform/engine/scenes.h"

namespace Ovra {
namespace {

std::string& ActiveScene() {
  static auto& name = *new std::string;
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
  // Leaving the inactive holder is what starts each of them, and a first step may load yet another scene.
  for (const auto& child : holder ? holder->GetTransform()->Children() : std::vector<Ref<Transform>>()) {
    if (child->Parent() == holder->GetTransform()) child->SetParent(nullptr);
  }
  holder->DestroyNow();
}

}  // namespace Ovra
