#include "platform/async/request_order.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/async/completion_source.h"
#include "platform/base/scope_exit.h"

namespace Ovra {

struct RequestOrder::Turn::State {
  // Whether the turn `number` may take effect, or nothing while an earlier one goes first.
  std::optional<bool> Answer(std::uint64_t number, bool replaces) const {
    if (number < lastInEffect) return false;
    if (replaces || FirstWaitedFor() >= number) return true;
    return std::nullopt;
  }

  // The first that is neither in effect, ended nor overtaken: the only one whose turn it may be.
  std::uint64_t FirstWaitedFor() const {
    const auto first = open.upper_bound(lastInEffect);
    return first == open.end() ? lastTaken + 1 : *first;
  }

  // Resumes each waiter that has its answer, one after another: a resumed waiter that changes the order leaves the
  // next one to this loop.
  void Wake() {
    if (std::exchange(waking, true)) return;
    const ScopeExit woken([this] { waking = false; });
    while (!waiters.empty()) {
      auto next = waiters.begin();
      if (next->first >= lastInEffect) next = waiters.find(FirstWaitedFor());
      if (next == waiters.end()) return;
      const bool answer = next->first >= lastInEffect;
      waiters.extract(next).mapped().TrySetResult(answer);
    }
  }

  std::uint64_t lastTaken = 0;
  std::uint64_t lastInEffect = 0;
  std::set<std::uint64_t> open;                             // Taken, and neither in effect nor ended.
  std::map<std::uint64_t, CompletionSource<bool>> waiters;  // Those that wait for their answer, by number.
  bool waking = false;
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

Task<bool> RequestOrder::Turn::Come() const {
  if (const std::optional<bool> answer = _state->Answer(_number, _replaces)) {
    const CompletionSource<bool> now;
    now.TrySetResult(*answer);
    return now.GetTask();
  }
  return _state->waiters[_number].GetTask();
}

void RequestOrder::Turn::TakeEffect() {
  _state->lastInEffect = std::max(_state->lastInEffect, _number);
  End();
}

void RequestOrder::Turn::End() {
  if (!_state) return;
  const std::shared_ptr<State> state = std::exchange(_state, nullptr);
  state->open.erase(_number);
  auto ownWait = state->waiters.extract(_number);  // It will never take effect.
  state->Wake();
  if (ownWait) ownWait.mapped().TrySetResult(false);
}

}  // namespace Ovra
