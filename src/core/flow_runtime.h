#pragma once

#include <concepts>
#include <map>
#include <memory>
#include <stop_token>

#include "core/flow_definition.h"
#include "core/flow_event.h"
#include "core/singleton.h"
#include "platform/async/async_semaphore.h"
#include "platform/async/event.h"
#include "platform/base/shared_function.h"
#include "platform/base/type_id.h"

namespace Assets::AOTScript::Flow {

// Runs flows, one at a time and in the order of their arrival.
//
// Register from one thread, before running. A run may start on any thread, and is on the main one after its first real
// wait. Runs that have begun or are queued go on to their end when the runner is destroyed, but report nothing more.
class FlowRuntime final : public Singleton<FlowRuntime> {
 public:
  template <class TCommand>
  using Factory = Ovra::SharedFunction<std::shared_ptr<FlowDefinition>(const TCommand&)>;

  // A handler's error is an error of the flow. From `Failed` or `Cancelled`, it replaces the flow's own.
  Ovra::Event<const FlowEvent&> OnFlowEvent;

  // Serves commands of exactly this type, and replaces an earlier factory for it.
  template <std::derived_from<IFlowCommand> TCommand>
  void Register(Factory<TCommand> factory) {
    if (!factory) throw Ovra::ArgumentNullError("factory");
    _factories[typeid(TCommand)] = [factory = std::move(factory)](const IFlowCommand& command) {
      return factory(dynamic_cast<const TCommand&>(command));
    };
  }

  // Ends as the flow does, with its very error. A run whose turn comes after its cancellation, or while the
  // application is quitting, ends as cancelled and reports nothing.
  Ovra::Task<> RunAsync(std::shared_ptr<IFlowCommand> command, std::stop_token cancellationToken = {});

 private:
  struct Run;

  void OnSingletonDestroy() override;
  Ovra::Task<> RunSteps(Run* run);
  Ovra::Task<> ReportFailure(const Run* run, std::exception_ptr error);
  void EmitEvent(const Run& run, FlowEventType type, std::string stepName = {}, std::exception_ptr error = nullptr);

  std::map<Ovra::TypeId, Factory<IFlowCommand>> _factories;
  Ovra::AsyncSemaphore _mutex{1};
};

}  // namespace Assets::AOTScript::Flow
