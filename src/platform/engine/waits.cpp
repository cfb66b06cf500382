/*
 * Keeps a list of conditions and ends each one's task when a test finds that it holds, throws or
 * was cancelled. Waits for a frame or a time are conditions like any other, so all go through
 * `Test`.
 */
#include "platform/engine/waits.h"

#include <vector>

#include "platform/async/completion_source.h"
#include "platform/base/immortal.h"
#include "platform/engine/engine.h"

namespace Ovra {
namespace {

struct Wait {
  std::function<bool()> condition;
  std::stop_token stop;
  CompletionSource<> end;
};

std::vector<Wait>& Pending() {
  static auto& waits = MakeImmortal<std::vector<Wait>>();
  return waits;
}

// Ends the wait, or keeps it for the next frame.
void Test(Wait wait) {
  std::exception_ptr error;
  try {
    // Comes before the condition, so a cancelled wait fails even if its condition now holds.
    ThrowIfCancelled(wait.stop);
    if (!wait.condition()) return Pending().push_back(std::move(wait));
  } catch (...) {
    error = std::current_exception();
  }
  error ? wait.end.TrySetError(error) : wait.end.TrySetResult();
}

}  // namespace

Task<> WaitUntil(std::function<bool()> condition, std::stop_token stop) {
  const CompletionSource<> end;
  Test({std::move(condition), std::move(stop), end});
  return end.GetTask();
}

Task<> NextFrame(std::stop_token stop) {
  // Begun in frame 7, it fails its first test, as 7 > 7 is false, and ends once the count is 8.
  return WaitUntil([now = Time::FrameCount()] { return Time::FrameCount() > now; }, std::move(stop));
}

Task<> Delay(double seconds, std::stop_token stop) {
  const double end = Time::RealtimeSinceStartup() + seconds;
  return WaitUntil([end] { return Time::RealtimeSinceStartup() >= end; }, std::move(stop));
}

void Detail::PollWaits() {
  // The list is emptied before the loop, as `Test` puts unfinished waits back into it: they are
  // then tested at the next poll, and the loop's own vector never changes.
  for (Wait& wait : std::exchange(Pending(), {})) Test(std::move(wait));
}

void Detail::DropWaits() { Pending().clear(); }

}  // namespace Ovra
