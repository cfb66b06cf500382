// What a chain of 1,000 objects, each below the one before, costs four times over, against a chain of 4,000 once:
// hiding and showing it, building it from the top down, placing each of its objects in the world once its root has
// moved, as drawing does in each frame, and drawing it as a chain of images in an interface.

#include <functional>
#include <utility>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/view/canvas.h"
#include "platform/view/draw_order.h"
#include "platform/view/image.h"
#include "ratio.h"

namespace {

using namespace Ovra;

class Segment final : public Component {
  void OnEnable() override { ++shown; }
  void OnDisable() override { --shown; }

 public:
  static inline long shown = 0;
};

// From the root down, each new object the last child of the one before.
std::vector<Ref<Transform>> Chain(int depth, const std::function<void(SceneObject&)>& furnish) {
  std::vector<Ref<Transform>> chain;
  for (int i = 0; i < depth; ++i) {
    const Ref<SceneObject> next = SceneObject::Create(i == 0 ? "Rope" : "Segment");
    furnish(*next);
    if (!chain.empty()) next->GetTransform()->SetParent(chain.back());
    chain.push_back(next->GetTransform());
  }
  return chain;
}

double SecondsToHideAndShow(int depth, int times) {
  const auto chain = Chain(depth, [](SceneObject& object) { object.AddComponent<Segment>(); });
  const Ref<SceneObject> root = chain.front()->Owner();
  const double seconds = Bench::Seconds([&] {
    for (int i = 0; i < times; ++i) {
      root->SetActive(false);
      root->SetActive(true);
    }
  });
  root->DestroyNow();
  return seconds;
}

double SecondsToBuild(int depth, int times) {
  double seconds = 0;
  for (int i = 0; i < times; ++i) {
    std::vector<Ref<Transform>> chain;
    seconds += Bench::Seconds([&] { chain = Chain(depth, [](SceneObject&) {}); });
    chain.front()->Owner()->DestroyNow();
  }
  return seconds;
}

double SecondsToPlace(int depth, int times) {
  const auto chain = Chain(depth, [](SceneObject&) {});
  double sum = 0;
  const double seconds = Bench::Seconds([&] {
    for (int i = 0; i < times; ++i) {
      chain.front()->SetPosition({i + 1.0, 0, 0});
      for (const auto& transform : chain) sum += transform->Position().x;
    }
  });
  chain.front()->Owner()->DestroyNow();
  return sum > 0 ? seconds : 0;
}

double SecondsToDraw(int depth, int times) {
  const auto chain = Chain(depth, [](SceneObject& object) { object.AddComponent<Image>(); });
  chain.front()->Owner()->AddComponent<Canvas>();
  std::size_t drawn = 0;
  const double seconds = Bench::Seconds([&] {
    for (int i = 0; i < times; ++i) drawn += GraphicsOf(nullptr).size();
  });
  chain.front()->Owner()->DestroyNow();
  return drawn > 0 ? seconds : 0;
}

}  // namespace

int main() {
  Engine::Start({});
  Screen::SetSize(100, 100);
  for (const auto& [name, seconds] : {std::pair{"deep_tree", &SecondsToHideAndShow},
                                      {"deep_tree_build", &SecondsToBuild},
                                      {"deep_tree_place", &SecondsToPlace},
                                      {"deep_tree_draw", &SecondsToDraw}}) {
    Bench::Report(name, 0.4, 5, [seconds] { return seconds(1000, 4) / seconds(4000, 1); });
  }
  Engine::Quit();
}
