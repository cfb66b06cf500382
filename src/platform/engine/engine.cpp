#include "platform/engine/engine.h"

#include <vector>

#include "platform/async/main_thread.h"
#include "platform/async/worker.h"
#include "platform/base/error.h"
#include "platform/base/immortal.h"
#include "platform/base/scope_exit.h"
#include "platform/engine/engine_log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/waits.h"

namespace Ovra {
namespace {

// Cancelled code may wait again or create objects, and may do so for ever. It gets this many chances to wind down.
constexpr int WindDownRounds = 16;

struct Loop {
  std::int64_t frameCount = 0;
  double deltaTime = 0;
  double realtime = 0;
  bool busy = false;
  Synchronized<std::vector<bool>> pauseNotices;
};

Loop& TheLoop() {
  static auto& loop = MakeImmortal<Loop>();
  return loop;
}

[[nodiscard]] auto EnterLoop() {
  if (std::exchange(TheLoop().busy, true)) {
    throw InvalidOperationError("The frame loop cannot be run from inside itself.");
  }
  return ScopeExit([] { TheLoop().busy = false; });
}

}  // namespace

void Engine::Start(HostSettings settings) {
  MainThread::Adopt();
  Application::Configure(std::move(settings));
}

void Engine::Step(double deltaSeconds) {
  const auto inLoop = EnterLoop();
  Loop& loop = TheLoop();
  ++loop.frameCount;
  loop.deltaTime = deltaSeconds;
  loop.realtime += deltaSeconds;

  for (const bool paused : loop.pauseNotices.With([](auto& notices) { return std::exchange(notices, {}); })) {
    Component::NotifyAll([paused](Component& component) { component.OnPause(paused); });
  }
  Component::RunFrameStep(Component::Update);
  MainThread::RunPosted();
  Detail::PollWaits();
  RunningRoutine::ResumeAll();
  Component::RunFrameStep(Component::AfterUpdate);
  Object::DestroyDoomed();
  Component::ForgetStopped();
}

void Engine::SetPaused(bool paused) {
  TheLoop().pauseNotices.With([paused](auto& notices) { notices.push_back(paused); });
}

void Engine::Quit() {
  if (Application::IsQuitting()) return;
  const auto inLoop = EnterLoop();
  Component::NotifyAll([](Component& component) { component.OnQuit(); });
  Application::MarkQuitting();

  DestroyAllObjects();
  Detail::TaskState::CancelAllWaits();
  JoiningThreads().RaiseGuarded([](const std::exception_ptr& error) { EngineLog::WriteException(error); });
  Detail::JoinWorkers();

  for (int round = 0; round < WindDownRounds; ++round) {
    MainThread::RunPosted();
    DestroyAllObjects();
    Detail::TaskState::CancelAllWaits();
  }
  MainThread::Close();
  Detail::TaskState::AbandonAllWaits();
  Detail::DropWaits();
}

Event<>& Engine::JoiningThreads() {
  static auto& event = MakeImmortal<Event<>>();
  return event;
}

void Engine::DestroyAllObjects() {
  for (const auto& root : Transform::Roots()) root->Owner()->Destroy();
  Object::DestroyDoomed();
  Component::ForgetStopped();
}

std::int64_t Time::FrameCount() { return TheLoop().frameCount; }
double Time::DeltaTime() { return TheLoop().deltaTime; }
double Time::RealtimeSinceStartup() { return TheLoop().realtime; }

}  // namespace Ovra
