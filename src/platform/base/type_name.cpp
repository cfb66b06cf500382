/*
 * Turns the mangled names that `typeid` gives into readable ones, and cuts the short name out of
 * the full one.
 */
#include "platform/base/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Ovra {

std::string FullTypeName(TypeId type) {
  const char* const mangled = type.Info().name();
  // The demangler allocates with `malloc`, hence `free`. It gives null for a name it cannot read,
  // which is then returned as it is.
  const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, nullptr),
                                                         &std::free);
  return name ? name.get() : mangled;
}

std::string ShortTypeName(TypeId type) {
  const std::string name = FullTypeName(type);
  std::size_t start = 0;
  int depth = 0;  // Colons inside template arguments qualify the arguments, not the type.
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    // "Game::List<Game::Login>" gives "List<Game::Login>".
    if (name[i] == ':' && depth == 0) start = i + 1;
  }
  return name.substr(start);
}

}  // namespace Ovra
