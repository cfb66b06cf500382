#include "platform/base/type_id.h"

#include <cxxabi.h>

#include <cstddef>
#include <cstring>
#include <span>

#include "platform/base/type_name.h"

namespace Ovra {
namespace {

// Whether another file could give another type this very name: it mentions "(anonymous namespace)::", the inside of
// a function as in "Run()::", or something unnamed such as the lambda "$_0".
bool MayHaveNamesakes(TypeId type) {
  const std::string name = FullTypeName(type);
  return name.find(")::") != std::string::npos || name.find("$_") != std::string::npos;
}

const void* AddressOf(const abi::__base_class_type_info& base, const void* object) {
  std::ptrdiff_t offset = base.__offset();
  if (base.__is_virtual_p()) {  // Then that is only the place of the offset in the object's virtual table.
    std::memcpy(&offset, *static_cast<const std::byte* const*>(object) + offset, sizeof offset);
  }
  return static_cast<const std::byte*>(object) + offset;
}

}  // namespace

// The address alone will not do: a program, or a module that hides its symbols, describes a shared type once more.
std::strong_ordering TypeId::operator<=>(const TypeId& other) const {
  if (_info == other._info) return std::strong_ordering::equal;
  const std::strong_ordering byName = std::strcmp(_info->name(), other._info->name()) <=> 0;
  return byName == 0 && MayHaveNamesakes(*this) ? std::compare_three_way()(_info, other._info) : byName;
}

const void* Detail::FindPart(const void* object, TypeId type, TypeId wanted) {
  if (type == wanted) return object;
  if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type.Info())) {
    return FindPart(object, *single->__base_type, wanted);
  }
  if (const auto* several = dynamic_cast<const abi::__vmi_class_type_info*>(&type.Info())) {
    for (const auto& base : std::span(+several->__base_info, several->__base_count)) {
      if (const void* part = FindPart(AddressOf(base, object), *base.__base_type, wanted)) return part;
    }
  }
  return nullptr;
}

}  // namespace Ovra
