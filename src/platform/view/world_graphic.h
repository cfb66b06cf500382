#pragma once

#include <array>
#include <utility>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/view/material.h"
#include "platform/view/texture.h"

namespace Ovra {

// What cameras see in the world: flat and unlit, by sorting order and then from far to near.
//
// Fields: "sortingOrder", "material".
class WorldGraphic : public Component {
 public:
  struct Corner {
    Vector3 position;
    Color color;
  };

  // The corners that get the lower left, lower right, upper right and upper left of the texture.
  using Quad = std::array<Corner, 4>;

  int SortingOrder() const { return _sortingOrder; }
  void SetSortingOrder(int order) { _sortingOrder = order; }

  // Nothing stands for the default material.
  const Ref<Material>& GetMaterial() const { return _material; }
  void SetMaterial(Ref<Material> material) { _material = std::move(material); }

  virtual Ref<Texture> GetTexture() const { return nullptr; }

  // Its shape, relative to a camera at `view`.
  virtual std::vector<Quad> QuadsSeenFrom(const Pose& view) const = 0;

 protected:
  void ReadFields(const FieldReader& fields) override;

 private:
  int _sortingOrder = 0;
  Ref<Material> _material;
};

}  // namespace Ovra
