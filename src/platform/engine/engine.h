#pragma once

#include <cstdint>

#include "platform/async/event.h"
#include "platform/engine/application.h"

namespace Ovra {

// The frame loop, which the host drives: `Start`, any number of `Step`s, then `Quit`, once per process.
class Engine {
 public:
  Engine() = delete;

  // Configures the application and makes the calling thread the main thread.
  static void Start(HostSettings settings);

  // Runs one frame, `deltaSeconds` of real time after the last: pause notices; update steps; posted work, waits and
  // routines; after-update steps; destruction. The host delivers input before it, and draws after it.
  static void Step(double deltaSeconds);

  // The next frame begins with the notice. Any thread.
  static void SetPaused(bool paused);

  // Sends the quit notices, destroys all objects, cancels all waits and joins all threads. Not from inside a frame:
  // use `Application::RequestQuit` there. Later calls do nothing.
  static void Quit();

  // Raised once by `Quit`. Whoever runs a thread that no object owns ends its work and joins it here.
  static Event<>& JoiningThreads();

 private:
  static void DestroyAllObjects();
};

// Time as the host's frames tell it. Main thread only.
class Time {
 public:
  Time() = delete;

  // The number of the present frame, from 1. Between frames, of the last one.
  static std::int64_t FrameCount();

  // Seconds between the last frame and this one.
  static double DeltaTime();

  // Seconds from the start to this frame.
  static double RealtimeSinceStartup();
};

}  // namespace Ovra
