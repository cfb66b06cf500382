#include "platform/async/request_order.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/async/completion_source.h"

namespace Ovra {

struct RequestOrder::Turn::State {
  // The waiters resume inside the call.
  void Wake() { std::exchange(changed, {}).TrySetResult(); }

  std::uint64_t lastTaken = 0;
  std::uint64_t lastInEffect = 0;
  std::set<std::uint64_t> open;  // Taken, and neither in effect nor ended.
  CompletionSource<> changed;
};

RequestOrder::RequestOrder() : _state(std::make_shared<Turn::State>()) {}

RequestOrder::Turn RequestOrder::Take(bool replaces) {
  const std::uint64_t number = ++_state->lastTaken;
  _state->open.insert(number);
  return {_state, number, replaces};
}

RequestOrder::Turn::Turn(std::shared_ptr<State> state, std::uint64_t number, bool replaces)
    : _state(std::move(state)), _number(number), _replaces(replaces) {}

RequestOrder::Turn& RequestOrder::Turn::operator=(Turn&& other) noexcept {
  End();
  _state = std::move(other._state);
  _number = other._number;
  _replaces = other._replaces;
  return *this;
}

Task<bool> RequestOrder::Turn::Come() const { return WaitFor(_state, _number, _replaces); }

Task<bool> RequestOrder::Turn::WaitFor(std::shared_ptr<State> state, std::uint64_t number, bool replaces) {
  for (;;) {
    if (number < state->lastInEffect) co_return false;
    const auto firstOpen = state->open.upper_bound(state->lastInEffect);  // Those below are overtaken.
    if (replaces || firstOpen == state->open.end() || *firstOpen >= number) co_return true;
    co_await state->changed.GetTask();
  }
}

void RequestOrder::Turn::TakeEffect() {
  _state->lastInEffect = std::max(_state->lastInEffect, _number);
  End();
}

void RequestOrder::Turn::End() {
  if (!_state) return;
  const std::shared_ptr<State> state = std::exchange(_state, nullptr);
  state->open.erase(_number);
  state->Wake();
}

}  // namespace Ovra
