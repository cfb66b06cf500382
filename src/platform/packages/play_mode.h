#pragma once

#include <cstdint>

namespace Ovra {

// Where a package's files come from. The build configuration stores the number.
enum class PlayMode : std::int32_t {
  None = 0,
  EditorSimulate = 1,  // A content folder, unpacked.
  Offline = 2,         // The copy built into the client.
  Host = 3,            // Remote hosts, with a local cache over the built-in copy.
  Web = 4,             // Remote hosts, straight into memory.
  Custom = 5,
};

}  // namespace Ovra
