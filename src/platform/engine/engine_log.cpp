#include "platform/engine/engine_log.h"

#include <atomic>

#include "platform/async/main_thread.h"
#include "platform/base/error.h"
#include "platform/base/immortal.h"

namespace Ovra {
namespace {

std::atomic<LogKind> logFilter = LogKind::Log;

void Announce(const LogMessage& message) {
  // There is nowhere left to report a listener's error.
  EngineLog::MessageLogged().RaiseGuarded([](const std::exception_ptr&) {}, message);
}

const Disposable unobservedFailures = MainThread::UnobservedFailure().Subscribe(
    [](const std::exception_ptr& error) { EngineLog::WriteException(error); });

}  // namespace

void EngineLog::Write(LogKind kind, std::string_view text, const Object* context) {
  if (kind <= Filter()) Announce({kind, text, {}, context});
}

void EngineLog::WriteException(const std::exception_ptr& error, const Object* context) {
  Announce({LogKind::Exception, HeadlineOf(error), TraceOf(error), context});
}

LogKind EngineLog::Filter() { return logFilter; }

void EngineLog::SetFilter(LogKind filter) { logFilter = filter; }

Event<const LogMessage&>& EngineLog::MessageLogged() {
  static auto& event = MakeImmortal<Event<const LogMessage&>>();
  return event;
}

}  // namespace Ovra
