/*
 * Checks the order in which a frame runs component steps, routines, waits and posted work, and
 * what becomes of it when steps throw, destroy, reparent or stop things midway. A Probe writes its
 * steps into the shared `trace` and then hands them to `onStep`, through which a test acts from
 * inside a step. The tests move the frames on and compare the trace or the log with what they
 * expect. A routine runs up to its first yield as soon as it is started, and goes on in later
 * frames after the updates.
 */
#include <array>
#include <atomic>
#include <random>
#include <thread>

#include "platform/async/main_thread.h"
#include "platform/base/scope_exit.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/waits.h"
#include "support/engine_test.h"

namespace Ovra::Testing {
namespace {

using namespace ::testing;
using FrameLoop = EngineTest;

std::string trace;
std::function<void(Component&, std::string_view)> onStep;

class Probe final : public Component {
  void Note(std::string_view step) {
    trace.append(step).append(" ");
    if (onStep) onStep(*this, step);
  }
  void OnCreate() override { Note("create"); }
  void OnEnable() override { Note("enable"); }
  void OnUpdate() override { Note("update"); }
  void OnAfterUpdate() override { Note("after"); }
  void OnDisable() override { Note("disable"); }
  void OnPause(bool paused) override { Note(paused ? "pause" : "resume"); }
  void OnQuit() override { Note("quit"); }
  void OnDestroy() override { Note("destroy"); }
};

Routine Count(std::shared_ptr<int> counter) {
  while (true) {
    // Counts once when started and once for each frame after. The shared pointer lives in the
    // routine's frame, so its use count shows whether that frame is gone.
    ++*counter;
    co_yield nullptr;
  }
}

TEST_F(FrameLoop, RunsAFrameInOrder) {
  const auto probe = SceneObject::Create()->AddComponent<Probe>();
  // Captures nothing: the lambda object is gone at the end of this statement, while its coroutine
  // goes on.
  probe->StartRoutine([]() -> Routine {
    co_yield nullptr;
    trace += "routine ";
  }());
  []() -> Task<> {
    co_await NextFrame();
    trace += "wait ";
  }()
              .Forget();
  MainThread::Post([] { trace += "posted "; });
  Engine::SetPaused(true);
  // Marks the object, which searches skip from now on; it still has its whole frame, and disable
  // and destroy come at the end. The second step adds nothing.
  probe->Owner()->Destroy();
  EXPECT_TRUE(probe);
  EXPECT_THAT(SceneObject::FindComponents<Probe>(), IsEmpty());

  Step(2);
  EXPECT_EQ(trace, "create enable pause update posted wait routine after disable destroy ");
  EXPECT_FALSE(probe);
  EXPECT_TRUE(probe->DestroyToken().stop_requested());
}

TEST_F(FrameLoop, AComponentBeginsWhenItsObjectIsFirstActiveAndFollowsItsParent) {
  const auto parent = SceneObject::Create();
  const auto child = SceneObject::Create();
  parent->SetActive(false);
  child->GetTransform()->SetParent(parent->GetTransform());
  const auto probe = child->AddComponent<Probe>();
  Step();
  EXPECT_EQ(trace, "");

  // Gives create and enable, then disable before the step, so no update follows. Each change after
  // the step adds one entry at once: leaving the inactive parent enables again.
  parent->SetActive(true);
  probe->SetEnabled(false);
  Step();
  probe->SetEnabled(true);
  parent->SetActive(false);
  child->GetTransform()->SetParent(nullptr);
  Engine::Quit();
  EXPECT_EQ(trace, "create enable disable enable disable enable quit disable destroy ");
}

TEST_F(FrameLoop, AnErrorInAStepIsLoggedAndTheFrameGoesOn) {
  onStep = [](Component&, std::string_view step) {
    // A step within a step is refused with an exception, which leaves OnUpdate; the component
    // still gets its OnAfterUpdate.
    if (step == "update") Engine::Step(0);
  };
  SceneObject::Create()->AddComponent<Probe>();
  Step();
  EXPECT_EQ(trace, "create enable update after ");
  EXPECT_THAT(log.Lines(), ElementsAre(StartsWith("X InvalidOperationError: The frame loop")));
}

TEST_F(FrameLoop, AnErrorThatEscapesAStepOrARoutineNamesTheComponentAndThePathOfItsObject) {
  std::vector<std::string> traces;
  const Disposable listening = EngineLog::MessageLogged().Subscribe([&](const LogMessage& message) {
    if (message.kind == LogKind::Exception) traces.emplace_back(message.stackTrace);
  });
  onStep = [](Component&, std::string_view step) {
    if (step == "update") (void)Ref<Transform>()->Parent();
  };
  const auto window = SceneObject::Create("AskName");
  const auto title = SceneObject::Create("Title");
  title->GetTransform()->SetParent(window->GetTransform());
  title->AddComponent<Probe>()->StartRoutine([]() -> Routine {
    co_yield nullptr;
    throw InvalidOperationError("Broken.");
  }());
  Step();

  EXPECT_THAT(traces, ElementsAre(StartsWith("  in Probe of 'AskName/Title'\n  at "),
                                  StartsWith("  in Probe of 'AskName/Title'\n  at ")));
  EXPECT_THAT(log.Lines(), ElementsAre(StartsWith("X NullReferenceError: A Transform was needed"),
                                       "X InvalidOperationError: Broken."));
}

// Names and parents change on the main thread, so a line logged on another names no more than the type.
TEST_F(FrameLoop, AnErrorLoggedOnAnotherThreadNamesOnlyTheTypeOfItsContext) {
  const auto parents = std::array{SceneObject::Create("Left"), SceneObject::Create("Right")};
  const auto child = SceneObject::Create("Child");
  const Ref<Probe> probe = child->AddComponent<Probe>();
  std::atomic<bool> done = false;
  std::vector<std::string> traces;
  std::thread logger([&] {
    const Disposable listening = EngineLog::MessageLogged().Subscribe([&](const LogMessage& message) {
      if (message.kind == LogKind::Exception) traces.emplace_back(message.stackTrace);
    });
    const auto error = std::make_exception_ptr(InvalidOperationError("Broken."));
    for (int i = 0; i < 200; ++i) EngineLog::WriteException(error, probe.Get());
    done = true;
  });
  for (int i = 0; !done; ++i) {
    // The lengths alternate so that the text keeps moving between inline and heap storage, where a
    // read from the logging thread would clash.
    child->SetName(i % 2 ? "A name too long to be kept inside the text itself" : "B");
    child->GetTransform()->SetParent(parents[i % 2]->GetTransform());
  }
  logger.join();

  ASSERT_THAT(traces, SizeIs(200));
  EXPECT_THAT(traces[0], StartsWith("  in Probe\n  at "));
}

TEST_F(FrameLoop, AnyStepMayDoAnythingToAnyObject) {
  // A fixed seed, so a failure comes back with the same steps.
  std::mt19937 random(7);
  std::vector<Ref<Probe>> probes;
  // The shared pointer as key keeps a destroyed component's memory, so a new one cannot take its
  // address and continue its record.
  std::map<std::shared_ptr<Object>, std::string> lives;  // The initials of each component's steps.
  const auto spawn = [&] { probes.push_back(SceneObject::Create()->AddComponent<Probe>()); };
  int budget = 20'000;
  onStep = [&](Component& self, std::string_view step) {
    lives[self.shared_from_this()] += step == "destroy" ? 'X' : step[0];
    std::erase_if(probes, [](const auto& probe) { return !probe; });
    // About one step in three acts. When the budget is used up steps no longer act, so the loop
    // and Quit can come to an end.
    if (probes.empty() || --budget < 0 || random() % 3 != 0) return;
    const Ref<Component> target = random() % 2 ? Ref(&self) : probes[random() % probes.size()];
    const Ref<SceneObject> other = probes[random() % probes.size()]->Owner();
    switch (random() % 8) {
      case 0:
        return target->Owner()->Destroy();
      case 1:
        return target->Owner()->DestroyNow();
      case 2:
        return target->DestroyNow();
      case 3:
        return target->SetEnabled(!target->Enabled());
      case 4:
        return target->Owner()->SetActive(!target->Owner()->ActiveSelf());
      case 5:
        return spawn();
      // Six and seven both reparent. A move that would close a circle throws out of the step,
      // which the frame survives.
      default:
        return target->Owner()->GetTransform()->SetParent(other->GetTransform());
    }
  };
  while (budget > 0) {
    spawn();
    Step();
    for (const auto& probe : probes) {
      if (!probe) continue;
      const Ref<SceneObject>& owner = probe->Owner();
      bool active = true;
      for (Ref<Transform> above = owner->GetTransform(); above; above = above->Parent()) {
        active = active && above->Owner()->ActiveSelf();
      }
      ASSERT_EQ(owner->ActiveInHierarchy(), active);
      ASSERT_EQ(probe->IsRunning(), active && probe->Enabled());
    }
  }
  Engine::Quit();

  EXPECT_THAT(Transform::Roots(), IsEmpty());
  for (const auto& [component, life] : lives) {
    // One creation first and one destruction last; between them, runs from enable to disable, with
    // updates only inside them, and perhaps a quit. "ceuadX" passes, while "cuX" or "ceX" would
    // not.
    EXPECT_THAT(life, MatchesRegex("c(e[ua]*q?d)*q?X"));
  }
}

TEST_F(FrameLoop, ReparentingKeepsTheWorldPoseOrTheLocalOneAndRefusesCircles) {
  const auto parent = SceneObject::Create("Parent")->GetTransform();
  const auto child = SceneObject::Create("Child")->GetTransform();
  parent->SetLocalPose({{10, 0, 0}, Rotation::FromDegrees({0, 0, 90}), {2, 2, 2}});
  child->SetPosition({1, 0, 0});
  child->SetParent(parent, Keep::LocalPose);
  // Local (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (10, 2, 0).
  EXPECT_NEAR(child->Position().x, 10, 1e-9);
  EXPECT_NEAR(child->Position().y, 2, 1e-9);
  EXPECT_THROW(parent->SetParent(child), InvalidOperationError);

  child->SetParent(nullptr);
  // Out and back with the world pose kept must give the old local pose: scale 2 in the world, 1
  // below the parent.
  child->SetParent(parent);
  EXPECT_NEAR(child->LocalPose().position.x, 1, 1e-9);
  EXPECT_NEAR(child->LocalPose().scale.x, 1, 1e-9);

  // Nor below what is being destroyed, however deep.
  const auto grandchild = SceneObject::Create("Grandchild")->GetTransform();
  grandchild->SetParent(child);
  grandchild->Owner()->AddComponent<Probe>();
  const auto newcomer = SceneObject::Create("Newcomer")->GetTransform();
  onStep = [&](Component&, std::string_view step) {
    // Tries to join a tree in mid-destruction; the refusal leaves OnDestroy as an error and is
    // logged, and the newcomer stays a root.
    if (step == "destroy") newcomer->SetParent(grandchild);
  };
  parent->Owner()->DestroyNow();
  EXPECT_THAT(log.Lines(),
              ElementsAre(HasSubstr("'Newcomer' cannot become a child of 'Grandchild', which is being destroyed.")));
  EXPECT_TRUE(newcomer && !newcomer->Parent());
}

TEST_F(FrameLoop, RoutinesWaitForEachOtherAndStopWithTheirComponent) {
  const auto owner = SceneObject::Create()->AddComponent<Probe>();
  const auto counter = std::make_shared<int>();
  const RunningRoutine selfStopping =
      owner->StartRoutine([](Ref<Component> owner, std::shared_ptr<int> counter) -> Routine {
        co_yield owner->StartRoutine([]() -> Routine {
          co_yield nullptr;
          throw IoError("inner");
        }());
        // Stops the running routine too: it goes on to its next yield and is not resumed, so the
        // -100 is not written.
        owner->StopAllRoutines();
        co_yield nullptr;
        *counter = -100;
      }(owner, counter));
  Step(3);
  EXPECT_TRUE(selfStopping.IsDone());
  EXPECT_THAT(log.Lines(), ElementsAre("X IoError: inner"));

  owner->StartRoutine(Count(counter));
  Step(2);
  Engine::Quit();
  EXPECT_EQ(*counter, 3);
  EXPECT_EQ(counter.use_count(), 1);
}

TEST_F(FrameLoop, ARoutineThatDestroysItsComponentMayStillUseIt) {
  struct Leaver final : Component {
    void OnCreate() override { StartRoutine(Leave()); }
    Routine Leave() {
      const ScopeExit last([this] { trace += farewell; });
      co_yield nullptr;
      Owner()->DestroyNow();
      // Reads a member of the destroyed component, whose memory must last until the routine is
      // released. The second farewell comes from the scope exit, when the routine's frame is taken
      // down.
      trace += farewell;
      co_yield nullptr;
    }
    std::string farewell = "bye ";
  };
  SceneObject::Create()->AddComponent<Leaver>();
  Step();
  EXPECT_EQ(trace, "bye bye ");
}

Routine Pulse(Component* component) {
  // Touches the owner's transform when the routine's frame is destroyed, so that must happen while
  // the object still has it.
  const ScopeExit restore([component] {
    component->Owner()->GetTransform()->SetLocalScale({1, 1, 1});
    trace += "restored ";
  });
  while (true) co_yield nullptr;
}

TEST_F(FrameLoop, ARoutinesLocalsFindTheirObjectWhole) {
  const auto first = SceneObject::Create()->AddComponent<Probe>();
  const auto second = first->Owner()->AddComponent<Probe>();
  first->StartRoutine(Pulse(first.Get()));
  onStep = [&](Component& self, std::string_view step) {
    // Starts a routine on a component that is already destroyed; its local must still run, which
    // gives the second "restored".
    if (&self == second.Get() && step == "destroy") first->StartRoutine(Pulse(first.Get()));
  };
  trace.clear();
  first->Owner()->DestroyNow();
  EXPECT_EQ(trace, "disable disable destroy restored destroy restored ");
}

TEST_F(FrameLoop, AnErrorFromWhatARoutineWaitsForEndsThatRoutineOnly) {
  struct Broken {
    bool IsDone() const { throw IoError("broken"); }
  };
  const auto owner = SceneObject::Create()->AddComponent<Probe>();
  const auto counter = std::make_shared<int>();
  const RunningRoutine waiting = owner->StartRoutine([]() -> Routine { co_yield Broken(); }());
  owner->StartRoutine(Count(counter));
  Step(2);
  EXPECT_TRUE(waiting.IsDone());
  EXPECT_EQ(*counter, 3);
  EXPECT_THAT(log.Lines(), ElementsAre("X IoError: broken"));
}

TEST_F(FrameLoop, WaitsFollowTheHostsTimeAndNoticeAStopAtTheNextFrame) {
  std::stop_source stop;
  const Task<> delay = Delay(1);
  const Task<> stopped = Delay(1, stop.get_token());
  stop.request_stop();
  EXPECT_FALSE(stopped.IsDone());
  Engine::Step(0.75);
  EXPECT_THROW(stopped.Result(), CancelledError);
  EXPECT_FALSE(delay.IsDone());
  // 0.75 + 0.25 is exactly 1 in binary, so the delay ends on this step.
  Engine::Step(0.25);
  EXPECT_TRUE(delay.IsDone());
}

}  // namespace
}  // namespace Ovra::Testing
