#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace Ovra {

// Goes up with every change to the headers that breaks modules built against the earlier ones.
inline constexpr std::uint32_t ModuleInterfaceVersion = 1;

// What a module says about itself. It is laid out as an ELF note, so that the loader can read it from the bytes before
// any code of the module runs. `ovra_add_module` gives every module one.
struct ModuleStamp {
  static constexpr std::size_t NameCapacity = 64;

  struct Heading {
    std::uint32_t ownerSize = 5;
    std::uint32_t contentSize = sizeof(std::uint32_t) + NameCapacity;
    std::uint32_t type = 1;
    std::array<char, 8> owner{"Ovra"};

    bool operator==(const Heading&) const = default;
  };

  Heading heading;
  std::uint32_t interfaceVersion = 0;
  std::array<char, NameCapacity> name{};  // Padded with zeros.

  // A name that is too long does not compile.
  static consteval ModuleStamp Of(std::string_view name, std::uint32_t interfaceVersion = ModuleInterfaceVersion) {
    ModuleStamp stamp{.interfaceVersion = interfaceVersion};
    std::ranges::copy(name, stamp.name.begin());
    return stamp;
  }
};

}  // namespace Ovra

// Once per module, with the arguments of `ModuleStamp::Of`. A sanitizer's padding would spoil the note.
#define OVRA_STAMP_MODULE(...)                                                              \
  [[gnu::used, gnu::section(".note.ovra"), gnu::aligned(4), clang::no_sanitize("address")]] \
  static constexpr ::Ovra::ModuleStamp ovraModuleStamp = ::Ovra::ModuleStamp::Of(__VA_ARGS__)
