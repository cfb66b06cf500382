#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace Assets::AOTScript::Flow {

enum class FlowEventType : std::int32_t { Started, StepStarted, StepCompleted, Succeeded, Failed, Cancelled };

// One report of a flow's progress. Id and name are empty if it ended before it had them.
class FlowEvent {
 public:
  FlowEvent(std::string flowId, std::string flowName, FlowEventType type, std::string stepName = {},
            std::exception_ptr exception = nullptr)
      : _flowId(std::move(flowId)),
        _flowName(std::move(flowName)),
        _type(type),
        _stepName(std::move(stepName)),
        _exception(std::move(exception)) {}

  const std::string& FlowId() const { return _flowId; }
  const std::string& FlowName() const { return _flowName; }
  FlowEventType Type() const { return _type; }

  // Only in the two step events.
  const std::string& StepName() const { return _stepName; }

  // Only in `Failed`.
  const std::exception_ptr& Exception() const { return _exception; }

 private:
  std::string _flowId;
  std::string _flowName;
  FlowEventType _type;
  std::string _stepName;
  std::exception_ptr _exception;
};

}  // namespace Assets::AOTScript::Flow
