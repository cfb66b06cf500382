#pragma once

#include <optional>
#include <string_view>

#include "platform/engine/geometry.h"

namespace Ovra {

class FieldReader;

inline constexpr Color White{1, 1, 1, 1};

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a basic colour name such as "red", in either case. Otherwise none.
std::optional<Color> ParseHtmlColor(std::string_view text);

// Reads a template's field that holds an HTML colour or [r, g, b, a].
void ReadColor(const FieldReader& fields, std::string_view name, Color& color);

}  // namespace Ovra
