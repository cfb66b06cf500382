#pragma once

#include <string_view>

namespace Assets::AOTScript {

// How the Windows player marks the title of an intranet build.
class PlayerWindowTitle {
 public:
  PlayerWindowTitle() = delete;

  // Does nothing on this platform.
  static void ApplyEnvironmentSuffix() {}

 private:
  static constexpr std::string_view IntranetTitleSuffix = "（内网）";
  static constexpr int MaxWaitFrames = 180;  // For the window to appear.
};

}  // namespace Assets::AOTScript
