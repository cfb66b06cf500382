// Frames per second with 100,000 objects that have no frame step, over the same with 100.

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "ratio.h"

namespace {

using namespace Ovra;

class Idle final : public Component {};

class Ticking final : public Component {
  void OnUpdate() override { ++_ticks; }
  long _ticks = 0;
};

// Times only the 20,000 steps. Creating the objects happens before the clock starts, and
// destroying them after it stops, so that they do not burden the next measurement.
double SecondsOfFramesAmong(int idleObjects) {
  std::vector<Ref<SceneObject>> objects;
  for (int i = 0; i < idleObjects; ++i) objects.emplace_back(SceneObject::Create())->AddComponent<Idle>();
  const double seconds = Bench::Seconds([] {
    for (int frame = 0; frame < 20'000; ++frame) Engine::Step(1.0 / 60);
  });
  for (const auto& object : objects) object->DestroyNow();
  return seconds;
}

}  // namespace

int main() {
  Engine::Start({});
  // These live through all measurements, so both sides of the ratio do the same real work.
  for (int i = 0; i < 100; ++i) SceneObject::Create()->AddComponent<Ticking>();
  // Frame rate is the inverse of time, hence the small count on top.
  Bench::Report("idle_frame", 0.7, 11, [] { return SecondsOfFramesAmong(100) / SecondsOfFramesAmong(100'000); });
  Engine::Quit();
}
