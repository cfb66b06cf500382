/*
 * Takes callbacks from producers into one queue and runs them after the update of each frame,
 * within a budget of count and time. `_syncRoot` guards the queue and its counters, but is not
 * held while a callback runs, so callbacks may dispatch more. A callback passes through `Enqueue`,
 * `TakeNext` and `RunAndComplete`, and takes up room until it has finished. Whatever makes room
 * signals `_roomMade`, on which `DispatchBlocking` waits. After `Shutdown` nothing is accepted.
 */
#include "net/action_processor.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/game_log.h"
#include "platform/base/format.h"
#include "platform/base/text.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using Clock = std::chrono::steady_clock;
using Logging::GameLog;

constexpr std::string_view QueueTag = "ActionProcessor";
constexpr std::string_view SocketTag = "Socket";

double GetElapsedMilliseconds(Clock::time_point startedTimestamp) {
  return std::chrono::duration<double, std::milli>(Clock::now() - startedTimestamp).count();
}

// A size above the limit would not fit even into an empty queue, and `DispatchBlocking` would wait
// for room that can't come.
bool CanEverFit(int retainedBytes) { return retainedBytes >= 0 && retainedBytes <= ActionProcessor::MaxRetainedBytes; }

std::string WithAtMostThreeDecimals(double value) {
  // 2.5 is first "2.500" and then "2.5"; 100 is "100.000", then "100." and "100". The point stops
  // the first trim, so zeros before it stay.
  return std::string(TrimEnd(TrimEnd(Format("{:.3f}", value), "0"), "."));
}

}  // namespace

Ref<ActionProcessor> ActionProcessor::construct(std::string_view name) {
  const Ref<ActionProcessor> processor = Instance();
  if (processor) processor->SetName(Format("{}Processor", name));
  return processor;
}

void ActionProcessor::SetMaxCallbacksPerFrame(int value) {
  if (value <= 0) {
    GameLog::LogWarning(SocketTag, Format("[ActionProcessor] 单帧回调数量预算非法（{0}），已忽略。", value));
  } else if (std::exchange(_maxCallbacksPerFrame, value) != value) {
    GameLog::Log(SocketTag, Format("[ActionProcessor] 单帧回调数量预算调整为 {0}。", value));
  }
}

void ActionProcessor::SetMaxMillisecondsPerFrame(double value) {
  // NaN needs its own test, as it compares false with 0. Infinity is accepted and lifts the time
  // limit.
  if (value <= 0 || std::isnan(value)) {
    GameLog::LogWarning(SocketTag, Format("[ActionProcessor] 单帧时间预算非法（{0}），已忽略。", value));
  } else if (std::exchange(_maxMillisecondsPerFrame, value) != value) {
    GameLog::Log(SocketTag, Format("[ActionProcessor] 单帧时间预算调整为 {0} ms。", WithAtMostThreeDecimals(value)));
  }
}

bool ActionProcessor::TryDispatch(Action action, const void* owner, int retainedBytes) {
  if (!action || !CanEverFit(retainedBytes)) return false;
  return TryEnqueueBusiness({.Action = std::move(action), .Owner = owner, .RetainedBytes = retainedBytes});
}

// Held only to the limit on the total count, not to the tighter test of `HasBusinessCapacity`, so
// it can get in when business callbacks are refused.
bool ActionProcessor::TryDispatchControl(Action action, const void* owner, const std::stop_token& cancellationToken) {
  if (!action || cancellationToken.stop_requested()) return false;
  Lock lock(_syncRoot);
  // Tested again under the lock, so that nothing slips in behind the `CancelOwner` that follows a cancellation.
  if (_isShuttingDown || cancellationToken.stop_requested() || Occupancy() >= MaxPendingCallbacks) return false;
  Enqueue({.Action = std::move(action), .Owner = owner});
  return true;
}

// Waits for room instead of refusing. Call it from another thread than the one that runs
// `OnAfterUpdate`, since that is where callbacks finish and make room. False means that nothing
// was queued.
bool ActionProcessor::DispatchBlocking(Action action, const void* owner, int retainedBytes,
                                       const std::stop_token& cancellationToken) {
  if (!action || !CanEverFit(retainedBytes)) return false;
  Lock lock(_syncRoot);
  std::optional<Clock::time_point> waitingSince;
  while (!_isShuttingDown && !cancellationToken.stop_requested() && !HasBusinessCapacity(retainedBytes)) {
    if (!waitingSince) waitingSince = Clock::now();
    // Gives up the lock while it waits. The wait is timed because cancelling the token doesn't
    // signal `_roomMade`; the loop then notices it at the next poll.
    _roomMade.wait_for(_syncRoot, std::chrono::milliseconds(CapacityWaitPollMilliseconds));
  }
  // Several polls in one call count as one wait, and a wait that ends in cancellation or shutdown
  // counts too.
  if (waitingSince) {
    ++_totalCapacityWaitCount;
    _totalCapacityWaitMilliseconds += GetElapsedMilliseconds(*waitingSince);
  }
  if (_isShuttingDown || cancellationToken.stop_requested()) return false;
  Enqueue({.Action = std::move(action), .Owner = owner, .RetainedBytes = retainedBytes});
  return true;
}

void ActionProcessor::dispatchAsync(Action action, float /*delay*/) {
  // An empty action is ignored silently; the warning is for one that was refused. The delay has no
  // effect.
  if (action && !TryDispatch(std::move(action))) {
    GameLog::LogWarning(QueueTag, "[ActionProcessor] queue is full, callback was not enqueued.");
  }
}

void ActionProcessor::dispatchRoutine(RoutineFactory routine, float /*delay*/) {
  if (routine && !TryEnqueueBusiness({.Routine = std::move(routine)})) {
    GameLog::LogWarning(QueueTag, "[ActionProcessor] queue is full, routine was not enqueued.");
  }
}

// A null owner cancels nothing. Passed on to `Drop`, it would match the callbacks that were queued
// with a null owner.
int ActionProcessor::CancelOwner(const void* owner) { return owner ? Drop(owner) : 0; }

// Also stops routines that are already running, and leaves the queue open for new callbacks.
void ActionProcessor::Clear() {
  Drop(std::nullopt);
  StopAllRoutines();
}

void ActionProcessor::Shutdown() {
  {
    Lock lock(_syncRoot);
    // Set before the drop, so that nothing can be queued behind it. Producers woken by `Drop` see
    // the flag and return false. Later calls end here.
    if (std::exchange(_isShuttingDown, true)) return;
  }
  Drop(std::nullopt);
}

void ActionProcessor::Dispose() {
  Shutdown();
  if (Owner()) Owner()->Destroy();
}

int ActionProcessor::PendingCount() const {
  Lock lock(_syncRoot);
  return static_cast<int>(_actions.size());
}

std::int64_t ActionProcessor::RetainedBytes() const {
  Lock lock(_syncRoot);
  return _queuedRetainedBytes + _inFlightRetainedBytes;
}

void ActionProcessor::OnSingletonAwake() {
  // `DestroyInstance` skips `OnSingletonDestroyed`, and must not leave producers waiting for a drain that never comes.
  _onDestroyed.emplace(DestroyToken(), [this] { Shutdown(); });
}

void ActionProcessor::OnAfterUpdate() {
  if (_idle) return;

  // What is queued from here on, also by the callbacks themselves, waits for the next frame.
  const auto [count, lastSequence] = [this] {
    Lock lock(_syncRoot);
    // Both are read under one lock, so they describe the same queue. With 5 callbacks waiting and
    // a budget of 3, the count is 3.
    return std::pair(std::min(static_cast<int>(_actions.size()), MaxCallbacksPerFrame()), _lastEnqueuedSequence);
  }();
  const Clock::time_point started = Clock::now();

  int executed = 0;
  for (; executed < count; ++executed) {
    // The first callback runs whatever the budget, so the queue always moves on. With 5 ms and
    // callbacks of 3 ms each, the second starts at 3 ms and the third, at 6 ms, waits for the next
    // frame.
    if (executed > 0 && GetElapsedMilliseconds(started) >= MaxMillisecondsPerFrame()) break;
    std::optional<Callback> callback = TakeNext(lastSequence);
    if (!callback) break;
    RunAndComplete(std::move(*callback));
  }

  const double elapsed = GetElapsedMilliseconds(started);
  Lock lock(_syncRoot);
  _lastFrameExecutedCount = executed;
  _lastFrameElapsedMilliseconds = elapsed;
  if (count > 0 && !_actions.empty()) ++_totalBudgetLimitedFrameCount;
  // Only a frame that ran nothing sets this, so the first quiet frame after work still resets the
  // figures of the last frame to 0 executed. `Enqueue` clears it again.
  _idle = executed == 0 && _actions.empty();
}

// Includes callbacks that are running. The caller must hold the lock, as for `HasBusinessCapacity`
// and `Enqueue`.
int ActionProcessor::Occupancy() const { return static_cast<int>(_actions.size()) + _inFlightCount; }

bool ActionProcessor::HasBusinessCapacity(int retainedBytes) const {
  return Occupancy() < MaxBusinessCallbacks &&
         _queuedRetainedBytes + retainedBytes + _inFlightRetainedBytes <= MaxRetainedBytes;
}

bool ActionProcessor::TryEnqueueBusiness(Callback callback) {
  Lock lock(_syncRoot);
  if (_isShuttingDown || !HasBusinessCapacity(callback.RetainedBytes)) return false;
  Enqueue(std::move(callback));
  return true;
}

void ActionProcessor::Enqueue(Callback callback) {
  // Numbers rise along the queue, which lets `TakeNext` judge by the front element alone.
  callback.Sequence = ++_lastEnqueuedSequence;
  // The size is read from the stored element, since the parameter has been moved from.
  _queuedRetainedBytes += _actions.emplace_back(std::move(callback)).RetainedBytes;
  ++_totalEnqueuedCount;
  _idle = false;
  _peakPendingCount = std::max(_peakPendingCount, Occupancy());
  _peakRetainedBytes = std::max(_peakRetainedBytes, _queuedRetainedBytes + _inFlightRetainedBytes);
}

// No value drops everything; a value drops that owner's callbacks, and the others keep their
// order. Callbacks already taken out to run are not affected.
int ActionProcessor::Drop(std::optional<const void*> onlyOwner) {
  std::deque<Callback> dropped;  // Outlives the lock: what a callback captured may dispatch from its destructor.
  Lock lock(_syncRoot);
  for (Callback& callback : std::exchange(_actions, {})) {
    const bool matches = !onlyOwner || callback.Owner == *onlyOwner;
    if (matches) _queuedRetainedBytes -= callback.RetainedBytes;
    (matches ? dropped : _actions).push_back(std::move(callback));
  }
  _totalCancelledCount += std::ssize(dropped);
  _roomMade.notify_all();
  return static_cast<int>(dropped.size());
}

std::optional<ActionProcessor::Callback> ActionProcessor::TakeNext(std::int64_t lastSequence) {
  Lock lock(_syncRoot);
  // The count alone wouldn't keep new callbacks out. If 7, 8 and 9 are waiting and 7 cancels the
  // other two and queues 10, the count still allows two more, but 10 is above 9 and waits.
  if (_isShuttingDown || _actions.empty() || _actions.front().Sequence > lastSequence) return std::nullopt;
  Callback callback = std::move(_actions.front());
  _actions.pop_front();
  _queuedRetainedBytes -= callback.RetainedBytes;
  // The bytes move from one sum to the other, so taking a callback makes no room yet.
  _inFlightRetainedBytes += callback.RetainedBytes;
  ++_inFlightCount;
  return callback;
}

void ActionProcessor::RunAndComplete(Callback callback) {
  // Copied first, because the callback is moved away before its bytes are given back.
  const int retainedBytes = callback.RetainedBytes;
  const Clock::time_point started = Clock::now();
  bool failed = false;
  try {
    Execute(std::move(callback));  // The payload is freed in there, before its bytes count as room.
  } catch (...) {
    // The error stops here, so the accounting below still runs and the next callback gets its
    // turn.
    failed = true;
    GameLog::LogException(SocketTag, std::current_exception());
  }

  const double elapsed = GetElapsedMilliseconds(started);
  Lock lock(_syncRoot);
  _inFlightRetainedBytes -= retainedBytes;
  --_inFlightCount;
  ++_totalExecutedCount;
  if (failed) ++_totalFailedCount;
  _peakCallbackMilliseconds = std::max(_peakCallbackMilliseconds, elapsed);
  _roomMade.notify_all();
}

void ActionProcessor::Execute(Callback callback) {
  if (callback.Action) {
    callback.Action();
  } else {
    // No action means that the entry came from `dispatchRoutine`. Only starting the routine is
    // timed and counted here, not the rest of its run.
    StartRoutine(RunRoutine(std::move(callback.Routine)));
  }
}

// Takes the factory by value, since it is called only after the first yield, when the queue entry
// is gone.
Routine ActionProcessor::RunRoutine(RoutineFactory routine) {
  co_yield nullptr;
  co_yield StartRoutine(routine());
}

}  // namespace Assets::AOTScript
