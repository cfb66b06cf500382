#pragma once

#include <fmt/core.h>

#include <string>
#include <utility>

namespace Ovra {

// Fills the "{}" fields of a format that is checked at compile time. Never depends on the locale.
template <class... Args>
std::string Format(fmt::format_string<Args...> format, Args&&... args) {
  return fmt::format(format, std::forward<Args>(args)...);
}

}  // namespace Ovra
