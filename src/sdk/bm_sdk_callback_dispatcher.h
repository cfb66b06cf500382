#pragma once

#include <functional>

#include "platform/engine/component.h"

namespace Assets::AOTScript::SDK::Brenmoor {

// Carries the SDK's callbacks to the main thread and runs them there in order, a limited number in each update step. It
// holds them while the application is paused, in the frame in which it resumes, and in the next.
class BmSdkCallbackDispatcher final : public Ovra::Component {
 public:
  static constexpr int MaxDispatchPerFrame = 64;

  // Creates the dispatcher on a persistent object unless there is one. It takes over what an earlier one left in the
  // queue. Main thread only.
  static void EnsureInstalled();

  // Queues `callback`. Without a dispatcher it runs at once on the calling thread, but once the application is quitting
  // only if that is the main thread. An error from it is logged. Any thread.
  static void Enqueue(std::function<void()> callback);

 private:
  void OnUpdate() override;
  void OnPause(bool paused) override;
  void OnDestroy() override;
};

}  // namespace Assets::AOTScript::SDK::Brenmoor
