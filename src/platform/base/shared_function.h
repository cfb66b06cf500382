#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

namespace Ovra {

template <class Signature>
class SharedFunction;

// As `std::function`, but all copies call one object, so that its state carries over from call to call. A call keeps
// that object alive: it may replace or destroy the very function that it was called through.
template <class Result, class... Args>
class SharedFunction<Result(Args...)> {
  using Function = std::function<Result(Args...)>;

 public:
  SharedFunction() = default;

  template <class Callable>
    requires(!std::same_as<Callable, SharedFunction> && std::convertible_to<Callable, Function>)
  SharedFunction(Callable callable) : _function(std::make_shared<Function>(std::move(callable))) {}

  explicit operator bool() const { return _function && *_function; }

  // Must not be empty.
  Result operator()(Args... args) const { return (*std::shared_ptr(_function))(std::forward<Args>(args)...); }

 private:
  std::shared_ptr<const Function> _function;
};

}  // namespace Ovra
