#pragma once

#include <string_view>

namespace Assets::AOTScript {

// The tag of every log line about packages and what is loaded from them.
inline constexpr std::string_view AssetLogTag = "Asset";

}  // namespace Assets::AOTScript
