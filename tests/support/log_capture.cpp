/*
 * Turns each engine log message into one line of text and appends it to a locked list, which tests
 * copy or take.
 */
#include "support/log_capture.h"

#include "platform/base/format.h"

namespace Ovra::Testing {
namespace {

std::string ToLine(const LogMessage& message) {
  constexpr std::size_t StampSize = std::string_view("[HH:mm:ss.fff]").size();
  std::string_view text = message.text;
  // In "[12:34:56.789]" these marks stand at 0, 3 and 9. A text that starts with a tag such as
  // "[Asset]" keeps it.
  if (text.size() > StampSize && text[0] == '[' && text[3] == ':' && text[9] == '.') text.remove_prefix(StampSize);
  return Format("{} {}", "XEAWL"[static_cast<int>(message.kind)], text);
}

}  // namespace

// The handler shares ownership of the list, so it does not depend on this object's address.
LogCapture::LogCapture()
    : _lines(std::make_shared<Synchronized<std::vector<std::string>>>()),
      _subscription(EngineLog::MessageLogged().Subscribe([lines = _lines](const LogMessage& message) {
        lines->With([&](auto& all) { all.push_back(ToLine(message)); });
      })) {}

std::vector<std::string> LogCapture::Take() {
  // Reads and empties under one lock, so no line is lost in between.
  return _lines->With([](auto& all) { return std::exchange(all, {}); });
}

}  // namespace Ovra::Testing
