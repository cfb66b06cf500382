#include "core/flow_runtime.h"

#include "core/game_log.h"
#include "platform/base/crypto.h"
#include "platform/base/format.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text.h"
#include "platform/base/type_name.h"

namespace Assets::AOTScript::Flow {
namespace {

using namespace Ovra;

std::string NewFlowId() {
  Bytes guid = RandomBytes(16);
  guid[6] = (guid[6] & 0x0F) | 0x40;  // The version and variant of a random GUID.
  guid[8] = (guid[8] & 0x3F) | 0x80;
  return ToHex(guid);
}

TypeId TypeOf(const IFlowCommand& command) { return typeid(command); }

}  // namespace

struct FlowRuntime::Run {
  std::shared_ptr<IFlowCommand> command;
  Factory<IFlowCommand> factory;
  std::stop_token stop;

  // Null until the run has come that far.
  std::shared_ptr<FlowDefinition> definition;
  std::shared_ptr<FlowContext> context;
};

Task<> FlowRuntime::RunAsync(std::shared_ptr<IFlowCommand> command, std::stop_token cancellationToken) {
  if (!command) throw ArgumentNullError("command");
  const auto factory = _factories.find(TypeOf(*command));
  if (factory == _factories.end()) {
    throw InvalidOperationError("[FlowRuntime] No flow registered for command: " + ShortTypeName(TypeOf(*command)));
  }
  Run run{.command = command, .factory = factory->second, .stop = cancellationToken};

  const auto self = shared_from_this();
  co_await _mutex.WaitAsync(cancellationToken);
  const ScopeExit release([this] { _mutex.Release(); });

  std::exception_ptr error;
  try {
    co_return co_await RunSteps(&run);
  } catch (const CancelledError&) {
    EmitEvent(run, FlowEventType::Cancelled);
    throw;
  } catch (...) {
    error = std::current_exception();
  }
  co_await ReportFailure(&run, error);
  std::rethrow_exception(error);
}

Task<> FlowRuntime::RunSteps(Run* run) {
  run->definition = run->factory(*run->command);
  if (!run->definition) {
    throw InvalidOperationError("[FlowRuntime] Flow definition is null for command: " +
                                ShortTypeName(TypeOf(*run->command)));
  }
  const std::string correlationId = run->command->CorrelationId();
  run->context = std::make_shared<FlowContext>(IsBlank(correlationId) ? NewFlowId() : correlationId,
                                               run->definition->Name(), run->command);

  EmitEvent(*run, FlowEventType::Started);
  for (std::size_t i = 0; i < run->definition->Steps().size(); ++i) {  // By index: a step may add steps.
    const std::shared_ptr<IFlowStep> step = run->definition->Steps()[i];
    if (!step) throw NullReferenceError(Format("[FlowRuntime] Step {} of the flow is null.", i));
    EmitEvent(*run, FlowEventType::StepStarted, step->Name());
    co_await step->ExecuteAsync(run->context, run->stop);
    EmitEvent(*run, FlowEventType::StepCompleted, step->Name());
  }
  EmitEvent(*run, FlowEventType::Succeeded);
}

Task<> FlowRuntime::ReportFailure(const Run* run, std::exception_ptr error) {
  if (run->context && run->definition->OnFailedAsync()) {
    try {
      co_await run->definition->OnFailedAsync()(run->context, error, run->stop);
    } catch (...) {
      Logging::GameLog::LogError("Flow",
                                 Format("[FlowRuntime] Cleanup failed: {0}", FullTextOf(std::current_exception())));
    }
  }
  EmitEvent(*run, FlowEventType::Failed, {}, error);
}

void FlowRuntime::EmitEvent(const Run& run, FlowEventType type, std::string stepName, std::exception_ptr error) {
  OnFlowEvent.Raise({run.context ? run.context->FlowId() : "", run.definition ? run.definition->Name() : "", type,
                     std::move(stepName), std::move(error)});
}

void FlowRuntime::OnSingletonDestroy() {
  _factories.clear();
  OnFlowEvent.Clear();
}

}  // namespace Assets::AOTScript::Flow
