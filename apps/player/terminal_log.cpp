/*
 * Joins the message and its stack trace into one string and hands it over in a single write, so
 * that output of other threads cannot land between them.
 */
#include "terminal_log.h"

#include <cstdio>
#include <string>

#include "platform/base/format.h"

namespace Ovra::Player {

void PrintToTerminal(const LogMessage& message) {
  const bool plain = message.kind == LogKind::Log;
  const char* level = plain ? "" : message.kind == LogKind::Warning ? "warning: " : "error: ";
  std::string lines = Format("{}{}\n", level, message.text);
  if (!message.stackTrace.empty()) lines += Format("{}\n", message.stackTrace);

  std::FILE* stream = plain ? stdout : stderr;
  std::fwrite(lines.data(), 1, lines.size(), stream);
  std::fflush(stream);
}

}  // namespace Ovra::Player
