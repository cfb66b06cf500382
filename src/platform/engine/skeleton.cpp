/*
 * Reads the animation names out of an asset's JSON, and fills a component's reference to such data
 * from the field named "data".
 */
#include "platform/engine/skeleton.h"

#include "platform/engine/component_registry.h"
#include "platform/engine/field_reader.h"

namespace Ovra {
namespace {

const ComponentTypes<Skeleton> componentTypes;

}  // namespace

Ref<SkeletonData> SkeletonData::Decode(const AssetFile& file) {
  std::vector<std::string> names;
  ReadJsonMember(ParseJson(AsText(file.bytes.View())), "animations", names);
  return MakeObject<SkeletonData>(std::move(names));
}

void Skeleton::ReadFields(const FieldReader& fields) { fields.Read("data", _data); }

}  // namespace Ovra
