#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/asset_store.h"
#include "platform/engine/component.h"

namespace Ovra {

// What the engine knows of an animated skeleton. As an asset, JSON: { "animations": ["idle", "run"] }
class SkeletonData final : public Object {
 public:
  explicit SkeletonData(std::vector<std::string> animationNames) : _animationNames(std::move(animationNames)) {}
  static Ref<SkeletonData> Decode(const AssetFile& file);

  const std::vector<std::string>& AnimationNames() const { return _animationNames; }

 private:
  std::vector<std::string> _animationNames;
};

// Gives its object a skeleton.
//
// Fields: "data".
class Skeleton final : public Component {
 public:
  const Ref<SkeletonData>& Data() const { return _data; }

 private:
  void ReadFields(const FieldReader& fields) override;

  Ref<SkeletonData> _data;
};

}  // namespace Ovra
