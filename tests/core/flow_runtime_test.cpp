/*
 * Drives the FlowRuntime instance on the test engine and compares the events of its runs with an
 * expected string. Start() wraps an id and a definition in a Play command, the registered factory
 * hands the definition back, and the runtime executes one run at a time. LateStep finishes a frame
 * late, so other runs have to queue; EndlessStep ends only by cancellation. The last two tests use
 * FlowContext, a typed store of values by key.
 */
#include "core/flow_runtime.h"

#include "platform/base/format.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/waits.h"
#include "support/engine_test.h"

namespace Assets::AOTScript::Flow {
namespace {

using namespace Ovra;
using namespace ::testing;
using Ovra::Ref;
using Context = std::shared_ptr<FlowContext>;

struct Play : IFlowCommand {
  std::shared_ptr<FlowDefinition> definition;
  std::string id;

  std::string Key() const override { return "play"; }
  std::string CorrelationId() const override { return id; }
};
// Derives from Play yet has no registration of its own, and Play's does not cover it.
struct Replay : Play {};

// Does its work one frame after it starts.
struct LateStep : IFlowStep {
  LateStep(std::string name, std::function<void()> work) : name(std::move(name)), work(std::move(work)) {}

  std::string Name() const override { return name; }
  Task<> ExecuteAsync(Context, std::stop_token stop) override {
    co_await NextFrame(stop);
    work();
  }

  std::string name;
  std::function<void()> work;
};

std::shared_ptr<IFlowStep> MakeStep(std::string name, std::function<void()> work = [] {}) {
  return std::make_shared<LateStep>(std::move(name), std::move(work));
}

class Flows : public Testing::EngineTest {
 protected:
  Flows() {
    runtime.Register<Play>([](const Play& play) { return play.definition; });
    runtime.OnFlowEvent
        .Subscribe([this](const FlowEvent& event) {
          // Indexed by the enum's value, so the order must match FlowEventType. A step event reads
          // "1:+A ", a run event "1:start ".
          constexpr std::array Marks{"start", "+", "-", "done", "failed", "cancelled"};
          events += Format("{}:{}{} ", event.FlowId(), Marks[static_cast<int>(event.Type())], event.StepName());
        })
        .Detach();
  }

  Task<> Start(std::string id, std::optional<FlowDefinition> definition, std::stop_token stop = {}) {
    auto play = std::make_shared<Play>();
    play->id = std::move(id);
    if (definition) play->definition = std::make_shared<FlowDefinition>(*definition);
    return runtime.RunAsync(play, std::move(stop));
  }

  FlowRuntime& runtime = FlowRuntime::Instance();
  std::string events;
};

TEST_F(Flows, RunsNeverInterleaveAndOneCancelledInTheQueueReportsNothing) {
  const auto steps = std::make_shared<FlowDefinition::StepList>();
  // B is added while the flow runs, and still executes. The raw pointer avoids a cycle: the list
  // owns the step, so a step that owned the list would keep both alive for good.
  steps->push_back(MakeStep("A", [list = steps.get()] { list->push_back(MakeStep("B")); }));
  std::stop_source stop;
  const Task<> first = Start("1", FlowDefinition("f", steps));
  const Task<> second = Start("2", FlowDefinition("f", {}), stop.get_token());
  const Task<> third = Start("3", FlowDefinition("f", nullptr));
  stop.request_stop();
  Await(third);
  // Cancelled while waiting, run 2 left no event; run 3 shows that a null step list counts as
  // empty.
  EXPECT_THROW(second.Result(), CancelledError);
  EXPECT_EQ(events, "1:start 1:+A 1:-A 1:+B 1:-B 1:done 3:start 3:done ");
}

// Ends inside the very call that requests the stop.
struct EndlessStep : IFlowStep {
  std::string Name() const override { return "A"; }
  Task<> ExecuteAsync(Context, std::stop_token stop) override {
    return WithCancellation(CompletionSource<>().GetTask(), stop);
  }
};

TEST_F(Flows, AQueuedRunStartsNeitherAfterItsCancellationNorDuringQuitting) {
  const FlowDefinition endless("f", {std::make_shared<EndlessStep>()}), empty("f", {});
  std::stop_source earlier, window;
  Start("0", endless, earlier.get_token()).Forget();
  Start("1", endless, window.get_token()).Forget();
  // Shares its token with run 1, which ends inside request_stop(). Run 2 thus gets its turn while
  // that call is still under way; the token already says stopped, so it must not start.
  const Task<> cancelled = Start("2", empty, window.get_token());
  // Quitting destroys the object, which cancels run 3 and frees the queue for run 4 in the middle
  // of the shutdown. Run 4 has no token of its own and still ends cancelled, without an event.
  Start("3", endless, SceneObject::Create()->DestroyToken()).Forget();
  const Task<> late = Start("4", empty);
  earlier.request_stop();
  window.request_stop();
  Engine::Quit();
  EXPECT_THROW(cancelled.Result(), CancelledError);
  EXPECT_THROW(late.Result(), CancelledError);
  EXPECT_EQ(events, "0:start 0:+A 0:cancelled 1:start 1:+A 1:cancelled 3:start 3:+A 3:cancelled ");
}

TEST_F(Flows, AFactoryKeepsItsStateFromRunToRun) {
  // Replaces the fixture's factory. Were the callable copied for each run, the count would restart
  // and b would report +1.
  runtime.Register<Play>([runs = 0](const Play&) mutable {
    return std::make_shared<FlowDefinition>(FlowDefinition("f", {MakeStep(std::to_string(++runs))}));
  });
  for (const char* id : {"a", "b"}) Await(Start(id, std::nullopt));
  EXPECT_THAT(events, HasSubstr("b:+2"));
}

TEST_F(Flows, AFailureIsCleanedUpReportedAndPassedOnButACancellationIsNotCleanedUp) {
  const auto cleanUp = [](Context context, std::exception_ptr error, std::stop_token) -> Task<> {
    co_await NextFrame();
    // Fails in turn: "1" + "step" is logged as 1step, while the caller still gets the step's own
    // error.
    throw IoError(context->FlowId() + MessageOf(error));
  };
  EXPECT_ERROR(Await(Start("1", FlowDefinition("f", {MakeStep("A", [] { throw IoError("step"); })}, cleanUp))), IoError,
               "step");
  EXPECT_THAT(log.Take(), ElementsAre(StartsWith("E [Flow] [FlowRuntime] Cleanup failed: IoError: 1step")));

  std::stop_source stop;
  const Task<> cancelled = Start("2", FlowDefinition("f", {MakeStep("A")}, cleanUp), stop.get_token());
  stop.request_stop();
  EXPECT_THROW(Await(cancelled), CancelledError);
  // The cleanup would throw and be logged, so an empty log proves that it did not run.
  EXPECT_THAT(log.Take(), IsEmpty());
  EXPECT_EQ(events, "1:start 1:+A 1:failed 2:start 2:+A 2:cancelled ");
}

TEST_F(Flows, RefusesWhatItCannotRunAndStaysUsable) {
  EXPECT_THROW(runtime.Register<Play>(nullptr), ArgumentNullError);
  EXPECT_THROW(Await(runtime.RunAsync(nullptr)), ArgumentNullError);
  EXPECT_ERROR(Await(runtime.RunAsync(std::make_shared<Replay>())), InvalidOperationError,
               "[FlowRuntime] No flow registered for command: Replay");
  EXPECT_ERROR(Await(Start("1", std::nullopt)), InvalidOperationError,
               "[FlowRuntime] Flow definition is null for command: Play");
  // A blank id is replaced by 32 hex digits. The three refused runs before it leave a single
  // event, a failure with an empty id.
  Await(Start(" ", FlowDefinition("f", {})));
  EXPECT_THAT(events, MatchesRegex(":failed [0-9a-f]{32}:start [0-9a-f]{32}:done "));
}

TEST_F(Flows, AHandlersErrorFailsEvenAFlowThatSucceeded) {
  // The recorder subscribed first, so "done" is already written when this throws; the runtime then
  // reports the same run as failed.
  const Disposable thrower = runtime.OnFlowEvent.Subscribe([](const FlowEvent& event) {
    if (event.Type() == FlowEventType::Succeeded) throw IoError("handler");
  });
  EXPECT_ERROR(Await(Start("1", FlowDefinition("f", {}))), IoError, "handler");
  EXPECT_EQ(events, "1:start 1:done 1:failed ");
}

TEST_F(Flows, RunsOutliveTheRunner) {
  const Task<> running = Start("1", FlowDefinition("f", {MakeStep("A")}));
  const Task<> queued = Start("2", FlowDefinition("f", {MakeStep("B")}));
  // The queued run still completes after the runner is gone, but no further events are heard: the
  // text stops at +A.
  FlowRuntime::DestroyInstance();
  Await(queued);
  EXPECT_EQ(events, "1:start 1:+A ");
}

TEST(FlowContext, GivesPlainValuesAsTheirExactTypeAndObjectsAsAnyBase) {
  FlowContext context("id", "name", nullptr);
  const auto replay = std::make_shared<Replay>();
  context.SetValue("long", 1L);
  context.SetValue("object", replay);
  context.SetValue("null", std::shared_ptr<Play>());
  int number = 9;
  std::shared_ptr<IFlowCommand> command;
  std::shared_ptr<IFlowStep> step;
  // A long is not read as an int, a null pointer counts as no value, and Replay is no IFlowStep. A
  // failed read also resets its output: 9 becomes 0.
  EXPECT_FALSE(context.TryGetValue("long", number) || context.TryGetValue("null", command) ||
               context.TryGetValue("object", step));
  EXPECT_EQ(number, 0);
  EXPECT_TRUE(context.TryGetValue("object", command));
  EXPECT_EQ(command, replay);
  EXPECT_TRUE(context.Remove("null") && !context.Remove("null"));
}

TEST_F(Flows, TheContextGivesAValueHoweverItsTypeWasSpelled) {
  FlowContext context("id", "name", nullptr);
  const auto replay = std::make_shared<Replay>();
  context.SetValue("deduced", replay);
  context.SetValue<std::shared_ptr<Replay>>("pointer", replay);
  context.SetValue<Replay>("pointee", replay);
  context.SetValue<IFlowCommand>("base", replay);
  for (const char* key : {"deduced", "pointer", "pointee", "base"}) {
    std::shared_ptr<Play> deduced, spelled;
    EXPECT_TRUE(context.TryGetValue(key, deduced) && deduced == replay) << key;
    EXPECT_TRUE(context.TryGetValue<std::shared_ptr<Play>>(key, spelled) && spelled == replay) << key;
  }

  std::shared_ptr<Replay> shared;
  Replay copy;
  context.SetValue("plain", Replay());
  context.SetValue("constant", std::shared_ptr<const Replay>(replay));
  // A stored value can be read as a pointer, and a pointer to const as a copy, but not as a
  // pointer that would drop the const.
  EXPECT_TRUE(context.TryGetValue("plain", shared) && context.TryGetValue("constant", copy));
  EXPECT_FALSE(context.TryGetValue("constant", shared));

  std::string text;
  context.SetValue("literal", "Ann");
  EXPECT_TRUE(context.TryGetValue("literal", text) && text == "Ann");
  // The viewed string dies with this statement, so the context has to keep its own copy; 40
  // characters exceed the usual small-string buffer.
  context.SetValue("view", std::string_view(std::string(40, 'x')));
  EXPECT_TRUE(context.TryGetValue("view", text) && text == std::string(40, 'x'));

  const auto transform = SceneObject::Create()->GetTransform();
  Ref<Component> component;
  context.SetValue("ref", transform);
  context.SetValue("null", Ref<Component>());
  EXPECT_TRUE(context.TryGetValue("ref", component) && component == transform);
  // The failed read must also clear `component`, which still holds the transform.
  EXPECT_FALSE(context.TryGetValue("null", component) || component);
}

}  // namespace
}  // namespace Assets::AOTScript::Flow
