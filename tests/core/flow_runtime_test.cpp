#include "core/flow_runtime.h"

#include "platform/base/format.h"
#include "platform/engine/waits.h"
#include "support/engine_test.h"

namespace Assets::AOTScript::Flow {
namespace {

using namespace Ovra;
using namespace ::testing;
using Context = std::shared_ptr<FlowContext>;

struct Play : IFlowCommand {
  std::shared_ptr<FlowDefinition> definition;
  std::string id;

  std::string Key() const override { return "play"; }
  std::string CorrelationId() const override { return id; }
};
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
  steps->push_back(MakeStep("A", [list = steps.get()] { list->push_back(MakeStep("B")); }));
  std::stop_source stop;
  const Task<> first = Start("1", FlowDefinition("f", steps));
  const Task<> second = Start("2", FlowDefinition("f", {}), stop.get_token());
  const Task<> third = Start("3", FlowDefinition("f", nullptr));
  stop.request_stop();
  Await(third);
  EXPECT_THROW(second.Result(), CancelledError);
  EXPECT_EQ(events, "1:start 1:+A 1:-A 1:+B 1:-B 1:done 3:start 3:done ");
}

TEST_F(Flows, AFailureIsCleanedUpReportedAndPassedOnButACancellationIsNotCleanedUp) {
  const auto cleanUp = [](Context context, std::exception_ptr error, std::stop_token) -> Task<> {
    co_await NextFrame();
    throw IoError(context->FlowId() + MessageOf(error));
  };
  EXPECT_ERROR(Await(Start("1", FlowDefinition("f", {MakeStep("A", [] { throw IoError("step"); })}, cleanUp))), IoError,
               "step");
  EXPECT_THAT(log.Take(), ElementsAre(StartsWith("E [Flow] [FlowRuntime] Cleanup failed: IoError: 1step")));

  std::stop_source stop;
  const Task<> cancelled = Start("2", FlowDefinition("f", {MakeStep("A")}, cleanUp), stop.get_token());
  stop.request_stop();
  EXPECT_THROW(Await(cancelled), CancelledError);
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
  Await(Start(" ", FlowDefinition("f", {})));
  EXPECT_THAT(events, MatchesRegex(":failed [0-9a-f]{32}:start [0-9a-f]{32}:done "));
}

TEST_F(Flows, AHandlersErrorFailsEvenAFlowThatSucceeded) {
  const Disposable thrower = runtime.OnFlowEvent.Subscribe([](const FlowEvent& event) {
    if (event.Type() == FlowEventType::Succeeded) throw IoError("handler");
  });
  EXPECT_ERROR(Await(Start("1", FlowDefinition("f", {}))), IoError, "handler");
  EXPECT_EQ(events, "1:start 1:done 1:failed ");
}

TEST_F(Flows, RunsOutliveTheRunner) {
  const Task<> running = Start("1", FlowDefinition("f", {MakeStep("A")}));
  const Task<> queued = Start("2", FlowDefinition("f", {MakeStep("B")}));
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
  EXPECT_FALSE(context.TryGetValue("long", number) || context.TryGetValue("null", command) ||
               context.TryGetValue("object", step));
  EXPECT_EQ(number, 0);
  EXPECT_TRUE(context.TryGetValue("object", command));
  EXPECT_EQ(command, replay);
  EXPECT_TRUE(context.Remove("null") && !context.Remove("null"));
}

}  // namespace
}  // namespace Assets::AOTScript::Flow
