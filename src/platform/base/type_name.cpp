#include "platform/base/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Ovra {

std::string FullTypeName(std::type_index type) {
  const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, nullptr),
                                                         &std::free);
  return name ? name.get() : type.name();
}

std::string ShortTypeName(std::type_index type) {
  const std::string name = FullTypeName(type);
  std::size_t start = 0;
  int depth = 0;  // Colons inside template arguments qualify the arguments, not the type.
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (name[i] == ':' && depth == 0) start = i + 1;
  }
  return name.substr(start);
}

}  // namespace Ovra
