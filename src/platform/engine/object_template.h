#pragma once

#include <memory>
#include <optional>

#include "platform/engine/asset_store.h"
#include "platform/engine/scene_object.h"

namespace Ovra {

// A tree of objects, stored as JSON, to make copies of. Every member is optional but a component's "type":
//
//   { "name": "Door", "active": true, "layer": 0, "position": [0, 0, 0], "rotation": [0, 0, 90], "scale": [1, 1, 1],
//     "components": [{ "type": "Hinge", "enabled": true, "speed": 2 }],
//     "children": [{ "name": "Handle" }] }
//
// A root without a name is named after the file. In a development build, the first instance warns of each field that no
// component asks for. Main thread only, but for `Decode`.
class ObjectTemplate final : public Object {
 public:
  static Ref<ObjectTemplate> Decode(const AssetFile& file);

  explicit ObjectTemplate(const AssetFile& file);
  ~ObjectTemplate() override;

  // A new root, at `position` if one is given. Its components run their first steps once the whole tree is complete.
  // Throws InvalidDataError naming the file and the problem, and then leaves nothing behind.
  Ref<SceneObject> Instantiate(std::optional<Vector3> position = std::nullopt) const;

  // The same, but the root is inactive, so that no step has run.
  Ref<SceneObject> InstantiateInactive() const;

 private:
  struct Node;
  class Builder;

  std::string _location;
  std::shared_ptr<AssetStore> _store;
  std::unique_ptr<Node> _root;
  mutable bool _toldOfUnaskedFields = false;
};

}  // namespace Ovra
