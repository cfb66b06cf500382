#include "platform/engine/engine_log.h"

#include <atomic>
#include <vector>

#include "platform/async/main_thread.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/type_name.h"
#include "platform/engine/scene_object.h"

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
  std::string trace = TraceOf(error);
  // Worked out only here, so that code which throws nothing pays nothing for it.
  if (context) trace = trace.empty() ? "  " + PlaceOf(*context) : Format("  {}\n{}", PlaceOf(*context), trace);
  Announce({LogKind::Exception, HeadlineOf(error), trace, context});
}

std::string EngineLog::PlaceOf(const Object& context) {
  if (!MainThread::IsCurrent()) return Format("in {}", ShortTypeName(typeid(context)));
  const auto* component = dynamic_cast<const Component*>(&context);
  const SceneObject* object = component ? component->Owner().Get() : dynamic_cast<const SceneObject*>(&context);
  if (!object) return Format("in {}", context.ToString());
  // By Get, which never throws: what is destroyed together is still there in its destroy steps.
  std::vector<const std::string*> names;  // Up from the object, and then joined from the root down.
  for (const SceneObject* above = object; above;) {
    names.push_back(&above->Name());
    const Transform* transform = above->GetTransform().Get();
    const Transform* parent = transform ? transform->Parent().Get() : nullptr;
    above = parent ? parent->Owner().Get() : nullptr;
  }
  std::string path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) path.append(**name).append("/");
  path.pop_back();
  return component ? Format("in {} of '{}'", ShortTypeName(typeid(*component)), path) : Format("in '{}'", path);
}

LogKind EngineLog::Filter() { return logFilter; }

void EngineLog::SetFilter(LogKind filter) { logFilter = filter; }

Event<const LogMessage&>& EngineLog::MessageLogged() {
  static auto& event = MakeImmortal<Event<const LogMessage&>>();
  return event;
}

}  // namespace Ovra
