#include "core/tools_cs_aot.h"
#include "platform/engine/application.h"
#include "platform/engine/box_collider.h"
#include "platform/engine/media.h"
#include "platform/engine/object_template.h"
#include "platform/engine/resources.h"
#include "platform/engine/skeleton.h"
#include "platform/view/camera.h"
#include "platform/view/line_renderer.h"
#include "platform/view/sprite.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

Task<> CallWhenEnded(Task<> operation, std::function<void(const Task<>&)> action) {
  co_await operation.Ended();
  // Quitting cancels every operation, after it has destroyed what the action would work on.
  if (action && !Application::IsQuitting()) action(operation);
}

}  // namespace

Ref<AnimationComponent> ToolsCSAOT::ToAnimation(const Ref<Object>& obj) { return obj.As<AnimationComponent>(); }
Ref<AudioClip> ToolsCSAOT::ToAudio(const Ref<Object>& obj) { return obj.As<AudioClip>(); }
Ref<Font> ToolsCSAOT::ToFont(const Ref<Object>& obj) { return obj.As<Font>(); }
Ref<Material> ToolsCSAOT::ToMaterial(const Ref<Object>& obj) { return obj.As<Material>(); }
Ref<SceneObject> ToolsCSAOT::ToSceneObject(const Ref<Object>& obj) { return obj.As<SceneObject>(); }
Ref<RenderTexture> ToolsCSAOT::ToRenderTexture(const Ref<Object>& obj) { return obj.As<RenderTexture>(); }
Ref<Shader> ToolsCSAOT::ToShader(const Ref<Object>& obj) { return obj.As<Shader>(); }
Ref<Sprite> ToolsCSAOT::ToSprite(const Ref<Object>& obj) { return obj.As<Sprite>(); }
Ref<Texture> ToolsCSAOT::ToTexture(const Ref<Object>& obj) { return obj.As<Texture>(); }

void ToolsCSAOT::HelpAdd(const Task<>& asyncOperation, std::function<void(const Task<>&)> action) {
  CallWhenEnded(asyncOperation, std::move(action)).Forget();
}

Ref<SceneObject> ToolsCSAOT::Instantiate(Vector3 pos) {
  // Loaded on first use: while the library loads, the host has not yet said where the resources are.
  static const Ref<ObjectTemplate> go = Resources::Load<ObjectTemplate>("Block_0");
  return go->Instantiate(pos);
}

void ToolsCSAOT::SetZSamller(const Ref<Transform>& trs1, const Ref<Transform>& trs2) {
  trs2.Live().SetPosition(trs1.Live().Position() + Vector3{0, 0, 1});
}

void ToolsCSAOT::DrawLine(Vector3 start, Vector3 end) {
  constexpr Color Gray{0.5F, 0.5F, 0.5F, 1};
  constexpr float Width = 0.2F;
  constexpr int SortingOrder = 60;

  const Ref<LineRenderer> line = SceneObject::Create()->AddComponent<LineRenderer>();
  line->SetStartColor(Gray);
  line->SetEndColor(Gray);
  line->SetStartWidth(Width);
  line->SetEndWidth(Width);
  line->SetMaterial(MakeObject<Material>(Shader::Find("Sprites/Default")));
  line->SetPositions({{start.x, start.y, 0}, {end.x, end.y, 0}});
  line->SetSortingOrder(SortingOrder);
}

void ToolsCSAOT::BitCalc(const Ref<Camera>& camera, int a, bool status) {
  Camera& live = camera.Live();
  const std::uint32_t bit = 1U << (static_cast<unsigned>(a) % 32);
  live.SetCullingMask(status ? live.CullingMask() | bit : live.CullingMask() & ~bit);
}

Ref<SceneObject> ToolsCSAOT::Raycast(const Ref<Camera>& camera, Vector2 pos) {
  try {
    const Ray ray = camera.Live().RayThrough(pos);
    const Ref<BoxCollider> hit = BoxCollider::CastRay(ray.origin, ray.direction);
    return hit ? hit->Owner() : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::vector<std::string> ToolsCSAOT::GetSkeletonAnimtionList(const Ref<Skeleton>& skeletonAnimation) {
  return skeletonAnimation.Live().Data()->AnimationNames();
}

}  // namespace Assets::AOTScript
