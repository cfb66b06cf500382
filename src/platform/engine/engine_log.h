#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/async/event.h"

namespace Ovra {

class Object;

// From the most serious to the least.
enum class LogKind { Exception, Error, Assert, Warning, Log };

// One message. Its views and its context are valid only during the notice.
struct LogMessage {
  LogKind kind;
  std::string_view text;
  std::string_view stackTrace;
  const Object* context;  // What the message is about, or null.
};

// The one log of the process. It stores and prints nothing itself: listeners do. Any thread.
class EngineLog {
 public:
  EngineLog() = delete;

  static void Write(LogKind kind, std::string_view text, const Object* context = nullptr);

  // The error's headline is the text. Where it happened is the trace: with a context, first its place (`PlaceOf`), then
  // the error's origin and causes.
  static void WriteException(const std::exception_ptr& error, const Object* context = nullptr);

  // Where something ran, as a trace names it: a component by its type and its object by its path, such as "in AskName
  // of 'UIRoot/Popup/AskName'", or an object by its path. Names and parents belong to the main thread, so from another
  // thread only the type. Throws nothing of its own, also while the object is being destroyed.
  static std::string PlaceOf(const Object& context);

  // The least serious kind that passes. At first everything does, and exceptions always.
  static LogKind Filter();
  static void SetFilter(LogKind filter);

  // Raised on the logging thread for each message that passes. What a listener throws is dropped.
  static Event<const LogMessage&>& MessageLogged();
};

}  // namespace Ovra
