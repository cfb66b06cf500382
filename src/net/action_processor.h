#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
#include <string_view>

#include "core/mono_singleton.h"
#include "platform/base/mutex.h"

namespace Assets::AOTScript {

// Hands work from any thread to the main thread, through one bounded queue that is drained after each frame's updates.
//
// An accepted callback runs exactly once, in the order of acceptance, unless `Clear`, `CancelOwner` or `Shutdown` drops
// it first. Nothing is called or destroyed under the dispatcher's lock, so callers may hold locks of their own. Any
// thread, unless an operation says otherwise.
class ActionProcessor final : public MonoSingleton<ActionProcessor> {
 public:
  using Action = std::function<void()>;
  using RoutineFactory = std::function<Ovra::Routine()>;

  // These count what is queued or running. The last slot is kept for a control callback.
  static constexpr int MaxPendingCallbacks = 256;
  static constexpr int MaxBusinessCallbacks = 255;
  static constexpr std::int64_t MaxRetainedBytes = 8'388'608;

  static constexpr int DefaultMaxCallbacksPerFrame = std::numeric_limits<int>::max();
  static constexpr double DefaultMaxMillisecondsPerFrame = std::numeric_limits<double>::max();
  static constexpr int CapacityWaitPollMilliseconds = 100;

  // The instance, its object renamed to `name` + "Processor". Nothing while quitting. Main thread only.
  static Ovra::Ref<ActionProcessor> construct(std::string_view name = "");

  // The budgets of one drain, which always runs at least one callback. A value that is not positive is refused with a
  // warning. Main thread only.
  static int MaxCallbacksPerFrame() { return _maxCallbacksPerFrame; }
  static void SetMaxCallbacksPerFrame(int value);
  static double MaxMillisecondsPerFrame() { return _maxMillisecondsPerFrame; }
  static void SetMaxMillisecondsPerFrame(double value);

  // These answer whether `action` was queued. `owner` is only an identity for `CancelOwner`, and `retainedBytes` is the
  // size of the payload that `action` keeps alive.
  bool TryDispatch(Action action, const void* owner = nullptr, int retainedBytes = 0);
  bool TryDispatchControl(Action action, const void* owner, const std::stop_token& cancellationToken);

  // Waits for room. Not on the main thread, which alone makes room.
  bool DispatchBlocking(Action action, const void* owner, int retainedBytes, const std::stop_token& cancellationToken);

  // These log a warning if they are refused. `delay` has no effect. A routine starts one frame after its turn.
  void dispatchAsync(Action action, float delay = 0);
  void dispatchRoutine(RoutineFactory routine, float delay = 0);

  // Drops the queued callbacks of `owner`, and counts them.
  int CancelOwner(const void* owner);

  // Drops all queued callbacks and stops all routines. Main thread only.
  void Clear();

  // Drops all queued callbacks and refuses new ones, for good.
  void Shutdown();

  // Shuts down and destroys the object. Main thread only.
  void Dispose();

  int PendingCount() const;
  int PeakPendingCount() const { return ReadCounter(&ActionProcessor::_peakPendingCount); }
  std::int64_t RetainedBytes() const;
  std::int64_t PeakRetainedBytes() const { return ReadCounter(&ActionProcessor::_peakRetainedBytes); }
  std::int64_t TotalEnqueuedCount() const { return ReadCounter(&ActionProcessor::_totalEnqueuedCount); }
  std::int64_t TotalExecutedCount() const { return ReadCounter(&ActionProcessor::_totalExecutedCount); }
  std::int64_t TotalFailedCount() const { return ReadCounter(&ActionProcessor::_totalFailedCount); }
  std::int64_t TotalCancelledCount() const { return ReadCounter(&ActionProcessor::_totalCancelledCount); }
  std::int64_t TotalCapacityWaitCount() const { return ReadCounter(&ActionProcessor::_totalCapacityWaitCount); }
  double TotalCapacityWaitMilliseconds() const { return ReadCounter(&ActionProcessor::_totalCapacityWaitMilliseconds); }
  std::int64_t TotalBudgetLimitedFrameCount() const {
    return ReadCounter(&ActionProcessor::_totalBudgetLimitedFrameCount);
  }
  int LastFrameExecutedCount() const { return ReadCounter(&ActionProcessor::_lastFrameExecutedCount); }
  double LastFrameElapsedMilliseconds() const { return ReadCounter(&ActionProcessor::_lastFrameElapsedMilliseconds); }
  double PeakCallbackMilliseconds() const { return ReadCounter(&ActionProcessor::_peakCallbackMilliseconds); }

 private:
  struct Callback {
    std::int64_t Sequence = 0;
    ActionProcessor::Action Action;
    RoutineFactory Routine;
    const void* Owner = nullptr;
    int RetainedBytes = 0;
  };

  void OnSingletonAwake() override;
  void OnSingletonDestroyed() override { Shutdown(); }
  void OnQuit() override { Shutdown(); }
  void OnAfterUpdate() override;

  template <class T>
  T ReadCounter(T ActionProcessor::* counter) const {
    Ovra::Lock lock(_syncRoot);
    return this->*counter;
  }

  int Occupancy() const OVRA_REQUIRES(_syncRoot);
  bool HasBusinessCapacity(int retainedBytes) const OVRA_REQUIRES(_syncRoot);
  bool TryEnqueueBusiness(Callback callback);
  void Enqueue(Callback callback) OVRA_REQUIRES(_syncRoot);
  int Drop(std::optional<const void*> onlyOwner);

  std::optional<Callback> TakeNext(std::int64_t lastSequence);
  void RunAndComplete(Callback callback);
  void Execute(Callback callback);
  Ovra::Routine RunRoutine(RoutineFactory routine);

  static inline int _maxCallbacksPerFrame = DefaultMaxCallbacksPerFrame;
  static inline double _maxMillisecondsPerFrame = DefaultMaxMillisecondsPerFrame;

  mutable Ovra::Mutex _syncRoot;
  std::condition_variable_any _roomMade;
  std::deque<Callback> _actions OVRA_GUARDED_BY(_syncRoot);
  std::int64_t _queuedRetainedBytes OVRA_GUARDED_BY(_syncRoot) = 0;
  std::int64_t _inFlightRetainedBytes OVRA_GUARDED_BY(_syncRoot) = 0;
  int _inFlightCount OVRA_GUARDED_BY(_syncRoot) = 0;
  bool _isShuttingDown OVRA_GUARDED_BY(_syncRoot) = false;
  std::int64_t _lastEnqueuedSequence OVRA_GUARDED_BY(_syncRoot) = 0;
  int _peakPendingCount OVRA_GUARDED_BY(_syncRoot) = 0;
  std::int64_t _peakRetainedBytes OVRA_GUARDED_BY(_syncRoot) = 0;
  std::int64_t _totalEnqueuedCount OVRA_GUARDED_BY(_syncRoot) = 0;
  std::int64_t _totalExecutedCount OVRA_GUARDED_BY(_syncRoot) = 0;
  std::int64_t _totalFailedCount OVRA_GUARDED_BY(_syncRoot) = 0;
  std::int64_t _totalCancelledCount OVRA_GUARDED_BY(_syncRoot) = 0;
  std::int64_t _totalCapacityWaitCount OVRA_GUARDED_BY(_syncRoot) = 0;
  double _totalCapacityWaitMilliseconds OVRA_GUARDED_BY(_syncRoot) = 0;
  std::int64_t _totalBudgetLimitedFrameCount OVRA_GUARDED_BY(_syncRoot) = 0;
  int _lastFrameExecutedCount OVRA_GUARDED_BY(_syncRoot) = 0;
  double _lastFrameElapsedMilliseconds OVRA_GUARDED_BY(_syncRoot) = 0;
  double _peakCallbackMilliseconds OVRA_GUARDED_BY(_syncRoot) = 0;

  // Nothing was queued since a drain found nothing. Changed under the lock but read without, so that idle frames never
  // make a producer wait for it.
  std::atomic<bool> _idle = false;

  std::optional<std::stop_callback<Action>> _onDestroyed;
};

}  // namespace Assets::AOTScript
