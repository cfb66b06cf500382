#pragma once

#include <string_view>

namespace Assets::AOTScript::UI {

// The tag of every log line about windows and the backdrop.
inline constexpr std::string_view UILogTag = "UI";

}  // namespace Assets::AOTScript::UI
