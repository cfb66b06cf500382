#pragma once

#include <exception>
#include <functional>

#include "platform/async/event.h"

namespace Ovra {

// The thread that runs the frame loop, and the way to reach it.
class MainThread {
 public:
  MainThread() = delete;

  // Any thread.
  static bool IsCurrent();

  // Has `work` run on the main thread, in order, by the next frame. Any thread. After quitting it is dropped.
  static void Post(std::function<void()> work);

  // Raised, on any thread, with each failure that nobody is left to see. The engine log listens.
  static Event<const std::exception_ptr&>& UnobservedFailure();

  // For the frame loop: makes the calling thread the main one. Until then it is the one that loaded the library.
  static void Adopt();

  // For the frame loop: runs what was posted before this call.
  static void RunPosted();

  // For the frame loop: drops what is posted, now and from now on.
  static void Close();
};

}  // namespace Ovra
