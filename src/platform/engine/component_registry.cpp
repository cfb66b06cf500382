#include "platform/engine/component_registry.h"

#include <map>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"

namespace Ovra {
namespace {

auto& Adders() {
  static auto& adders = MakeImmortal<std::map<std::string, ComponentRegistry::Adder, std::less<>>>();
  return adders;
}

}  // namespace

void ComponentRegistry::Register(std::string name, Adder adder) { Adders()[std::move(name)] = adder; }

Ref<Component> ComponentRegistry::Add(SceneObject& object, std::string_view name) {
  const auto found = Adders().find(name);
  if (found == Adders().end()) throw InvalidDataError(Format("no component type '{}' is registered", name));
  return found->second(object);
}

}  // namespace Ovra
