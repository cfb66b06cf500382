#include "counter.h"

#include "platform/base/format.h"
#include "platform/engine/engine_log.h"

namespace Samples {

int CounterVersion() { return COUNTER_VERSION; }

[[gnu::constructor]] static void Greet() {
  Ovra::EngineLog::Write(Ovra::LogKind::Log, Ovra::Format("counter {} counts {}", CounterVersion(), Count<void>()));
}

}  // namespace Samples
