#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>

namespace Ovra::Player {

struct Options {
  std::filesystem::path client;
  std::filesystem::path data;
  std::int64_t frames = std::numeric_limits<std::int64_t>::max();
  bool window = false;
  std::filesystem::path screenshot;  // Empty for none.
};

// Runs the client until it quits or fails to start, its last frame, SIGINT, SIGTERM or SIGHUP. False if its start-up
// failed or an exception reached the log. Throws if it cannot be started at all. Once per process.
bool Run(const Options& options);

}  // namespace Ovra::Player
