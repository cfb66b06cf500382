#include "core/mono_singleton.h"

#include "core/game_log.h"
#include "platform/base/format.h"
#include "platform/base/type_name.h"
#include "platform/engine/application.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using Logging::GameLog;

constexpr std::string_view Tag = "MonoSingleton";

bool IsPlaying() { return Application::Settings().isPlaying; }

// Outside play mode no frame comes to carry a deferred destruction out.
void DestroyOwnerOf(const Component& component) {
  IsPlaying() ? component.Owner()->Destroy() : component.Owner()->DestroyNow();
}

}  // namespace

Ref<Component> MonoSingletonBase::Slot::FindOrCreate() {
  if (Application::IsQuitting()) return nullptr;
  Lock lock(InstanceLock);
  if (!_instance) _instance = FindExistingInstance();
  if (_instance) return _instance;

  if (IsPlaying()) {
    Create();
  } else {
    GameLog::LogWarning(Tag, Format("[MonoSingleton] {} has no instance in scene (edit mode).", ShortTypeName(_type)));
  }
  return _instance;
}

bool MonoSingletonBase::Slot::HasInstance() {
  Lock lock(InstanceLock);
  return static_cast<bool>(_instance);
}

void MonoSingletonBase::Slot::DestroyInstance() {
  Lock lock(InstanceLock);
  if (const Ref<Component> instance = std::exchange(_instance, nullptr)) DestroyOwnerOf(*instance);
}

void MonoSingletonBase::Slot::Accept(MonoSingletonBase& component) {
  Lock lock(InstanceLock);
  if (_instance && _instance.Get() != &component) {
    GameLog::LogWarning(Tag, Format("[MonoSingleton] Duplicate instance of {} found on '{}', destroying it.",
                                    ShortTypeName(_type), component.Name()));
    return DestroyOwnerOf(component);
  }

  _instance = &component;
  if (IsPlaying()) component.Owner()->GetTransform()->SetParent(EnsureRoot(), Keep::LocalPose);
  std::exception_ptr* const awakeError = std::exchange(_awakeError, nullptr);
  try {
    component.OnSingletonAwake();
  } catch (...) {
    // The engine would only log it, but it belongs to whoever asked for the instance.
    if (!awakeError) throw;
    *awakeError = std::current_exception();
  }
}

void MonoSingletonBase::Slot::Forget(MonoSingletonBase& component) {
  Lock lock(InstanceLock);
  if (_instance.Get() == &component) {
    _instance = nullptr;
    component.OnSingletonDestroyed();
  }
  GameLog::Log(Tag, Format("[MonoSingleton] {} on '{}' destroyed.", ShortTypeName(_type), component.Name()));
}

void MonoSingletonBase::Slot::Create() {
  const Ref<SceneObject> object = SceneObject::Create(ShortTypeName(_type));
  std::exception_ptr error;
  _awakeError = &error;
  try {
    _add(*object);  // Its creation step comes back to `Accept`.
  } catch (...) {
    error = std::current_exception();
    object->DestroyNow();
  }
  _awakeError = nullptr;
  if (error) std::rethrow_exception(error);
}

const Ref<Transform>& MonoSingletonBase::Slot::EnsureRoot() {
  if (!_root || _root->Owner()->AwaitsDestruction()) {
    Ref<SceneObject> root = SceneObject::Find(RootName);
    if (!root) root = SceneObject::Create(std::string(RootName));
    root->MakePersistent();
    _root = root->GetTransform();
  }
  return _root;
}

}  // namespace Assets::AOTScript
