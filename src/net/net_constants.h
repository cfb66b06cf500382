#pragma once

#include <cstdint>

#include "core/build_settings.h"

namespace Assets::AOTScript {

struct NetConstants {
  NetConstants() = delete;

  // The lengths of the header, and of the flag at its start.
  static constexpr int BaseLength = 10;
  static constexpr int FlagLength = 2;

  // The flag of every datagram, and the first value of `AppConst::socketFlag`.
  static constexpr std::int16_t HeadFlag = BuildSettings::FrameFlag;

  // The largest payload of a datagram.
  static constexpr int MaxPacketSize = 1024;
};

}  // namespace Assets::AOTScript
