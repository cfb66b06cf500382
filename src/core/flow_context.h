#pragma once

#include <any>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Assets::AOTScript::Flow {

// Asks for a flow. Its exact type selects which.
class IFlowCommand {
 public:
  virtual ~IFlowCommand() = default;

  virtual std::string Key() const = 0;

  // Becomes the flow's id, unless it is blank.
  virtual std::string CorrelationId() const = 0;
};

// What the steps of one run share. They run one after another, so it needs no lock.
class FlowContext final {
 public:
  FlowContext(std::string flowId, std::string flowName, std::shared_ptr<IFlowCommand> command)
      : _flowId(std::move(flowId)), _flowName(std::move(flowName)), _command(std::move(command)) {}

  const std::string& FlowId() const { return _flowId; }
  const std::string& FlowName() const { return _flowName; }
  const std::shared_ptr<IFlowCommand>& Command() const { return _command; }

  template <class T>
  void SetValue(std::string key, T value) {
    _data[std::move(key)] = std::move(value);
  }

  // False, with a default value, unless the key holds exactly a T.
  template <class T>
  bool TryGetValue(std::string_view key, T& value) const {
    const T* stored = Find<T>(key);
    value = stored ? *stored : T{};
    return stored != nullptr;
  }

  // A shared object can also be had as any of its bases. A null one counts as no value.
  template <class T>
  void SetValue(std::string key, std::shared_ptr<T> value) {
    _data[std::move(key)] = SharedObject{value, std::make_exception_ptr(value.get())};
  }

  template <class T>
  bool TryGetValue(std::string_view key, std::shared_ptr<T>& value) const {
    const auto* stored = Find<SharedObject>(key);
    T* object = stored ? stored->template As<T>() : nullptr;
    value = object ? std::shared_ptr<T>(stored->owner, object) : nullptr;
    return object != nullptr;
  }

  bool Remove(std::string_view key) { return _data.erase(std::string(key)) > 0; }

 private:
  struct SharedObject {
    std::shared_ptr<const void> owner;
    std::exception_ptr pointer;  // A handler is the one place where C++ converts a pointer of unknown type to its base.

    template <class T>
    T* As() const {
      try {
        std::rethrow_exception(pointer);
      } catch (T* object) {  // NOLINT(misc-throw-by-value-catch-by-reference)
        return object;
      } catch (...) {
        return nullptr;
      }
    }
  };

  template <class T>
  const T* Find(std::string_view key) const {
    const auto found = _data.find(key);
    return found == _data.end() ? nullptr : std::any_cast<T>(&found->second);
  }

  std::map<std::string, std::any, std::less<>> _data;
  std::string _flowId;
  std::string _flowName;
  std::shared_ptr<IFlowCommand> _command;
};

}  // namespace Assets::AOTScript::Flow
