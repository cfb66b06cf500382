#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/any_shared.h"
#include "platform/engine/object.h"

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

  // A text of any kind is kept as a `std::string`. A null pointer or `Ref` counts as no value.
  template <class T>
  void SetValue(std::string key, T value) {
    _data[std::move(key)] = Share(std::move(value));
  }

  // False, with a default value, unless the key holds a T. A `std::shared_ptr` or a `Ref` may be to any base of the
  // object; anything else gets a copy, and must be of exactly its type.
  template <class T>
  bool TryGetValue(std::string_view key, T& value) const {
    const auto found = _data.find(key);
    return Unshare(found == _data.end() ? Ovra::AnyShared() : found->second, value);
  }

  // For callers that name the object's type and not the pointer's.
  template <class T>
  void SetValue(std::string key, std::shared_ptr<T> value) {
    SetValue<std::shared_ptr<T>>(std::move(key), std::move(value));
  }

  template <class T>
  bool TryGetValue(std::string_view key, std::shared_ptr<T>& value) const {
    return TryGetValue<std::shared_ptr<T>>(key, value);
  }

  bool Remove(std::string_view key) { return _data.erase(std::string(key)) > 0; }

 private:
  template <class T>
  static Ovra::AnyShared Share(T value) {
    return Ovra::ShareCopy(std::move(value));
  }

  template <class T>
  static Ovra::AnyShared Share(std::shared_ptr<T> object) {
    return object;
  }

  template <class T>
  static Ovra::AnyShared Share(Ovra::Ref<T> object) {
    return object.Get() ? std::shared_ptr<T>(object->shared_from_this(), object.Get()) : nullptr;
  }

  template <class T>
  static bool Unshare(const Ovra::AnyShared& stored, T& value) {
    const auto copy = stored.AsCopy<T>();
    value = copy ? T(*copy) : T{};
    return copy != nullptr;
  }

  template <class T>
  static bool Unshare(const Ovra::AnyShared& stored, std::shared_ptr<T>& object) {
    object = stored.As<T>();
    return object != nullptr;
  }

  template <class T>
  static bool Unshare(const Ovra::AnyShared& stored, Ovra::Ref<T>& object) {
    object = stored.As<T>().get();
    return object.Get() != nullptr;
  }

  std::map<std::string, Ovra::AnyShared, std::less<>> _data;
  std::string _flowId;
  std::string _flowName;
  std::shared_ptr<IFlowCommand> _command;
};

}  // namespace Assets::AOTScript::Flow
