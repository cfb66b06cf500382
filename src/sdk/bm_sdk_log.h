#pragma once

#include <string_view>

namespace Assets::AOTScript::SDK::Brenmoor {

// The tag of every log line about the publisher's SDK.
inline constexpr std::string_view BmSdkLogTag = "BmSdk";

}  // namespace Assets::AOTScript::SDK::Brenmoor
