// Hiding and showing a chain of 1,000 objects, each below the one before, four times over, against doing the same to
// a chain of 4,000 once.

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "ratio.h"

namespace {

using namespace Ovra;

class Segment final : public Component {
  void OnEnable() override { ++shown; }
  void OnDisable() override { --shown; }

 public:
  static inline long shown = 0;
};

double SecondsToHideAndShow(int depth, int times) {
  const Ref<SceneObject> root = SceneObject::Create("Rope");
  Ref<SceneObject> last = root;
  for (int i = 1; i < depth; ++i) {
    const Ref<SceneObject> next = SceneObject::Create("Segment");
    next->AddComponent<Segment>();
    next->GetTransform()->SetParent(last->GetTransform());
    last = next;
  }
  const double seconds = Bench::Seconds([&] {
    for (int i = 0; i < times; ++i) {
      root->SetActive(false);
      root->SetActive(true);
    }
  });
  root->DestroyNow();
  return seconds;
}

}  // namespace

int main() {
  Engine::Start({});
  Bench::Report("deep_tree", 0.4, 5, [] { return SecondsToHideAndShow(1000, 4) / SecondsToHideAndShow(4000, 1); });
  Engine::Quit();
}
