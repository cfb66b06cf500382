/*
 * Ends the lives of engine objects, at once or when the doomed list is worked off. `Destroy` only
 * marks and queues an object; `DestroyDoomed` hands each queued one to `DestroyNow`, which gathers
 * what dies with it and takes the group through the steps together.
 */
#include "platform/engine/object.h"

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/type_name.h"

namespace Ovra {
namespace {

std::vector<Ref<Object>>& Doomed() {
  static auto& doomed = MakeImmortal<std::vector<Ref<Object>>>();
  return doomed;
}

}  // namespace

bool Detail::IsAlive(const Object* object) { return object && object->IsAlive(); }

void Detail::ThrowNullReference(TypeId type) {
  throw NullReferenceError(Format("A {} was needed, but there is none.", ShortTypeName(type)));
}

std::string Object::ToString() const { return Format("{} ({})", Name(), FullTypeName(typeid(*this))); }

void Object::Destroy() {
  if (AwaitsDestruction()) return;
  _life = Life::Doomed;
  Doomed().emplace_back(this);
}

void Object::DestroyNow() {
  if (IsEnding()) return;
  std::vector<Ref<Object>> dying = WhatDiesWithIt();
  std::erase_if(dying, [](const Ref<Object>& object) { return object->IsEnding(); });  // An outer call has those.

  // In passes, so that every destroy step finds all its neighbours still alive.
  for (const auto& object : dying) object->_life = Life::Ending;
  for (const auto& object : dying) object->Halt();
  for (const auto& object : dying) object->TakeLeave();
  for (const auto& object : dying) object->_life = Life::Destroyed;
  // Links are cut only after the whole group counts as destroyed; `dying` holds the objects until
  // the end.
  for (const auto& object : dying) object->Unlink();
  for (const auto& object : dying) {
    if (object->_destroySource) object->_destroySource->request_stop();
  }
}

std::stop_token Object::DestroyToken() {
  if (!_destroySource) {
    _destroySource.emplace();
    // A token first asked for after destruction must start out stopped, as `DestroyNow` will not
    // come by again.
    if (!IsAlive()) _destroySource->request_stop();
  }
  return _destroySource->get_token();
}

void Object::DestroyDoomed() {
  while (!Doomed().empty()) {
    // The list is swapped out first, since a destroy step may doom more objects: they land in the
    // new list, and the outer loop takes them too.
    for (const auto& object : std::exchange(Doomed(), {})) object->DestroyNow();
  }
}

}  // namespace Ovra
