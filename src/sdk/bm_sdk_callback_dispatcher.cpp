/*
 * Passes callbacks from the threads that queue them to the engine's update step through one locked
 * queue. `EnsureInstalled` sets the instance pointer, which makes `Enqueue` push; `OnDestroy`
 * clears it. The pause state has no lock, because only the main thread touches it.
 */
#include "sdk/bm_sdk_callback_dispatcher.h"

#include <atomic>
#include <queue>

#include "core/game_log.h"
#include "platform/async/main_thread.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "sdk/bm_sdk_log.h"

namespace Assets::AOTScript::SDK::Brenmoor {
namespace {

using namespace Ovra;
using Logging::GameLog;
using Action = std::function<void()>;

// Other threads only ask whether there is one.
std::atomic<const BmSdkCallbackDispatcher*> _instance = nullptr;
bool _isPaused = false;
std::int64_t _readyFrame = -1;  // Callbacks run only in later frames.

class ActionQueue {
 public:
  void Push(Action action) {
    Lock lock(PendingLock);
    PendingActions.push(std::move(action));
  }

  // The oldest action, or none.
  Action Pop() {
    // The action is handed out and run after the lock is released, so a callback may itself call
    // `Enqueue`.
    Lock lock(PendingLock);
    if (PendingActions.empty()) return nullptr;
    Action oldest = std::move(PendingActions.front());
    PendingActions.pop();
    return oldest;
  }

 private:
  Mutex PendingLock;
  std::queue<Action> PendingActions OVRA_GUARDED_BY(PendingLock);
};

ActionQueue& TheQueue() {
  static auto& queue = MakeImmortal<ActionQueue>();
  return queue;
}

void InvokeSafely(const Action& callback) {
  try {
    callback();
  } catch (...) {
    GameLog::LogError(BmSdkLogTag, Format("[BmSdk] 派发 SDK 回调异常：{0}", FullTextOf(std::current_exception())));
  }
}

void Drain() {
  // With 70 actions waiting, 64 run now and 6 in the next frame. The limit also stops a callback
  // that keeps queuing itself from holding up the frame.
  for (int i = 0; i < BmSdkCallbackDispatcher::MaxDispatchPerFrame; ++i) {
    const Action callback = TheQueue().Pop();
    // Empty means that the queue is empty, which holds because `Enqueue` refuses empty callbacks.
    if (!callback) return;
    InvokeSafely(callback);
  }
}

}  // namespace

void BmSdkCallbackDispatcher::EnsureInstalled() {
  if (_instance) return;
  const Ref<SceneObject> object = SceneObject::Create("BmSdkCallbackDispatcher");
  object->MakePersistent();
  _instance = object->AddComponent<BmSdkCallbackDispatcher>().Get();
  // An earlier dispatcher may have been destroyed while paused, and its state would block this
  // one.
  _isPaused = false;
  _readyFrame = -1;
}

void BmSdkCallbackDispatcher::Enqueue(Action callback) {
  if (!callback) return;
  if (_instance) return TheQueue().Push(std::move(callback));
  // Quitting destroys the dispatcher along with the objects that the game's handlers would touch.
  if (Application::IsQuitting() && !MainThread::IsCurrent()) return;
  InvokeSafely(callback);
}

void BmSdkCallbackDispatcher::OnUpdate() {
  if (!_isPaused && Time::FrameCount() > _readyFrame) Drain();
}

void BmSdkCallbackDispatcher::OnPause(bool paused) {
  _isPaused = paused;
  // Resuming in frame 100 gives 101, so the first callbacks run in frame 102.
  if (!paused) _readyFrame = Time::FrameCount() + 1;
}

void BmSdkCallbackDispatcher::OnDestroy() {
  if (_instance == this) _instance = nullptr;
}

}  // namespace Assets::AOTScript::SDK::Brenmoor
