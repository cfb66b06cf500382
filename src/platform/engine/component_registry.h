#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "platform/base/type_name.h"
#include "platform/engine/scene_object.h"

namespace Ovra {

// The component types that templates can name. Main thread only.
class ComponentRegistry {
 public:
  using Adder = Ref<Component> (*)(SceneObject& object);

  ComponentRegistry() = delete;

  // A later type takes the name over.
  static void Register(std::string name, Adder adder);

  // Throws InvalidDataError if no type has that name.
  static Ref<Component> Add(SceneObject& object, std::string_view name);
};

// At namespace scope, registers types under their names, without namespace, when the library or module loads:
//
//   const Ovra::ComponentTypes<Player, Enemy> componentTypes;
template <std::derived_from<Component>... Types>
struct ComponentTypes {
  ComponentTypes() {
    (ComponentRegistry::Register(ShortTypeName(typeid(Types)),
                                 [](SceneObject& object) -> Ref<Component> { return object.AddComponent<Types>(); }),
     ...);
  }
};

}  // namespace Ovra
