#include "fuzz_target.h"
#include "platform/base/scope_exit.h"
#include "platform/engine/engine.h"
#include "platform/engine/object_template.h"
#include "platform/view/event_system.h"

namespace {

using namespace Ovra;

// Has the input at every location, so that the assets which a template names are fuzzed too.
class OneFile final : public AssetStore {
 public:
  explicit OneFile(ByteView input) : _bytes(ToBytes(input)) {}

 private:
  std::optional<SharedBytes> Read(std::string_view /*location*/) override { return _bytes; }

  SharedBytes _bytes;
};

}  // namespace

void Ovra::Fuzz::Try(ByteView input) {
  // Not only the copy: its components may have made roots of their own.
  const ScopeExit cleanUp([] {
    for (const auto& root : Transform::Roots()) root->Destroy();
    Engine::Step(0);
  });
  std::make_shared<OneFile>(input)->Load<ObjectTemplate>("Input")->Instantiate();
  Engine::Step(0);
  EventSystem::Raycast({640, 360});
}
