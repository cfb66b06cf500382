#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/engine/asset_store.h"
#include "platform/engine/geometry.h"
#include "platform/engine/scene_object.h"

namespace Ovra {

// The values that a template stores for one component. A field that is absent leaves its variable as it is; a bad one
// throws InvalidDataError naming the field.
class FieldReader {
 public:
  // With `notesAskedFields`, it keeps the names that `Read` asks for, so that a misspelt field can be told of.
  FieldReader(const Json& fields, Ref<SceneObject> owner, AssetStore& store, bool notesAskedFields = false)
      : _fields(fields), _owner(std::move(owner)), _store(store), _notesAskedFields(notesAskedFields) {}

  // Whatever `ReadJson` takes.
  template <class T>
  void Read(std::string_view name, T& value) const {
    if (_notesAskedFields) _asked.emplace_back(name);
    ReadJsonMember(_fields, name, value);
  }

  // Whether a `Read` has asked for the field. Only if it notes the fields asked for.
  bool Asked(std::string_view name) const;

  // [x, y], [x, y, z] and [r, g, b, a].
  void Read(std::string_view name, Vector2& value) const;
  void Read(std::string_view name, Vector3& value) const;
  void Read(std::string_view name, Color& value) const;

  // A component, by the path from the owner down to the object that carries it: "Panel/Title", or "" for the owner.
  template <std::derived_from<Component> T>
  void Read(std::string_view name, Ref<T>& link) const {
    if (!_fields.contains(name)) return;
    const Ref<Transform> target = _owner->GetTransform()->Find(Text(name));
    link = target ? target->Owner()->GetComponent<T>() : nullptr;
    if (!link) ThrowNotFound(name, typeid(T));
  }

  // An asset, by its location in the store that the template came from.
  template <Asset T>
  void Read(std::string_view name, Ref<T>& asset) const {
    if (!_fields.contains(name)) return;
    asset = _store.Load<T>(Text(name));
    if (!asset) ThrowNotFound(name, typeid(T));
  }

 private:
  std::string Text(std::string_view name) const;
  [[noreturn]] void ThrowNotFound(std::string_view name, TypeId type) const;

  const Json& _fields;
  Ref<SceneObject> _owner;
  AssetStore& _store;
  const bool _notesAskedFields;
  mutable std::vector<std::string> _asked;
};

}  // namespace Ovra
