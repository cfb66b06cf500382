#pragma once

#include <string>
#include <vector>

#include "platform/engine/engine_log.h"

namespace Ovra::Testing {

// Records the engine log, from any thread. Each line is a letter for its kind (X for an exception, E, A, W or L), a
// blank and the text without its time stamp, such as "W [Asset] Main remote URL is not configured."
class LogCapture {
 public:
  LogCapture();

  std::vector<std::string> Lines() const { return _lines->Get(); }

  // The lines since the last call.
  std::vector<std::string> Take();

 private:
  std::shared_ptr<Synchronized<std::vector<std::string>>> _lines;
  Disposable _subscription;
};

}  // namespace Ovra::Testing
