#include "core/global_event.h"
#include "counter.h"
#include "platform/base/format.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/engine_log.h"

namespace Samples {
namespace {

using namespace Ovra;

class CounterUser final : public Component {
  void OnCreate() override {
    EngineLog::Write(LogKind::Log, Format("user of counter {} counts {}", CounterVersion(), Count<void>()));
    Assets::AOTScript::GlobalEvent::Publish(Counted());
  }
};

const ComponentTypes<CounterUser> componentTypes;

}  // namespace
}  // namespace Samples
