#pragma once

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/flow_context.h"
#include "platform/async/task.h"

namespace Assets::AOTScript::Flow {

class IFlowStep {
 public:
  virtual ~IFlowStep() = default;

  virtual std::string Name() const = 0;

  // The runner does not look at the token between steps: a step ends the flow by ending as cancelled.
  virtual Ovra::Task<> ExecuteAsync(std::shared_ptr<FlowContext> context, std::stop_token cancellationToken) = 0;
};

// A named sequence of steps, and what to do when one fails.
class FlowDefinition final {
 public:
  using StepList = std::vector<std::shared_ptr<IFlowStep>>;
  using CleanUp = std::function<Ovra::Task<>(std::shared_ptr<FlowContext>, std::exception_ptr, std::stop_token)>;

  // The list is shared: a step that its owner appends during a run is run too. A null list is an empty one.
  FlowDefinition(std::string name, std::shared_ptr<const StepList> steps, CleanUp onFailedAsync = nullptr)
      : _name(std::move(name)),
        _steps(steps ? std::move(steps) : std::make_shared<StepList>()),
        _onFailedAsync(std::move(onFailedAsync)) {}

  FlowDefinition(std::string name, std::initializer_list<std::shared_ptr<IFlowStep>> steps,
                 CleanUp onFailedAsync = nullptr)
      : FlowDefinition(std::move(name), std::make_shared<StepList>(steps), std::move(onFailedAsync)) {}

  const std::string& Name() const { return _name; }
  const StepList& Steps() const { return *_steps; }

  // May be empty. It does not run for a cancelled flow.
  const CleanUp& OnFailedAsync() const { return _onFailedAsync; }

 private:
  std::string _name;
  std::shared_ptr<const StepList> _steps;
  CleanUp _onFailedAsync;
};

}  // namespace Assets::AOTScript::Flow
