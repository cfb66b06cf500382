#pragma once

#include "core/flow_runtime.h"
#include "core/global_event.h"
#include "core/global_query.h"
#include "core/local_data_manager.h"
#include "core/mono_singleton.h"
#include "platform/engine/resources.h"

// Each source file that includes this has its own types of these names, and its own functions that use them.
namespace Namesakes {

using namespace Ovra;
using namespace Assets::AOTScript;

// What the files share.
struct World {
  Ref<SceneObject> object = SceneObject::Create();
  Flow::FlowContext context{"id", "name", nullptr};
  std::vector<Ref<Object>> assets;
  int heard = 0;
};

// One place where a type is a key. `has` answers whether this file's type is there.
struct Use {
  std::string name;
  void (*put)(World&);
  bool (*has)(World&);
};

namespace {

struct Refresh : Flow::IFlowCommand {
  std::string Key() const override { return ""; }
  std::string CorrelationId() const override { return ""; }
  void Fields(auto&&) {}
};
struct Question {};
struct Service : MonoSingleton<Service> {};
struct Part : Component {};
struct SparePart : Part {};
struct Note : PlainAsset<Note> {
  using PlainAsset::PlainAsset;
};

template <class T>
bool IsHeard(World& world) {
  world.heard = 0;
  GlobalEvent::Publish(T());
  return world.heard > 0;
}

template <class T>
void Listen(World& world) {
  GlobalEvent::Receive<T>().Subscribe([&](const T&) { ++world.heard; }).Detach();
}

}  // namespace

static std::vector<Use> Uses() {
  struct Local {};
  return {
      {"event", Listen<Refresh>, IsHeard<Refresh>},
      {"event of a template", Listen<std::vector<Refresh>>, IsHeard<std::vector<Refresh>>},
      {"event of a static function", Listen<Local>, IsHeard<Local>},
      {"request", [](World&) { GlobalQuery::Register<Question, int>([](auto&) { return 1; }); },
       [](World&) { return GlobalQuery::HasHandler<Question>(); }},
      {"answer", [](World&) { GlobalQuery::Register<int, Question>([](int) { return Question(); }); },
       [](World&) {
         Question answer;
         return GlobalQuery::TryCall(1, answer);
       }},
      {"command",
       [](World&) {
         Flow::FlowRuntime::Instance().Register<Refresh>(
             [](auto&) { return std::make_shared<Flow::FlowDefinition>("flow", nullptr); });
       },
       [](World&) {
         try {
           Flow::FlowRuntime::Instance().RunAsync(std::make_shared<Refresh>()).Result();
           return true;
         } catch (const InvalidOperationError&) {
           return false;
         }
       }},
      {"context value", [](World& world) { world.context.SetValue("value", Question()); },
       [](World& world) {
         Question value;
         return world.context.TryGetValue("value", value);
       }},
      {"context object", [](World& world) { world.context.SetValue("object", std::make_shared<Refresh>()); },
       [](World& world) {
         std::shared_ptr<Refresh> object;
         return world.context.TryGetValue("object", object);
       }},
      {"record", [](World&) { LocalDataManager::Instance().Save("record", Refresh()); },
       [](World&) { return LocalDataManager::Instance().Load<Refresh>("record").use_count() > 1; }},
      {"component", [](World& world) { world.object->AddComponent<SparePart>(); },
       [](World& world) { return static_cast<bool>(world.object->GetComponent<Part>()); }},
      {"singleton", [](World&) { Service::Instance(); },
       [](World&) { return !SceneObject::FindComponents<Service>().empty(); }},
      {"asset", [](World& world) { world.assets.push_back(Resources::Load<Note>("Note")); },
       [](World& world) { return Resources::Load<Note>("Note") == world.assets.back(); }},
  };
}

std::vector<Use> UsesOfTheOtherFile();

}  // namespace Namesakes
