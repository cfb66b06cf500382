/*
 * Carries work from any thread to the main one through a locked inbox. `Post` appends to it, while
 * `RunPosted` swaps the whole batch out and runs it with no lock held. Work may therefore post
 * more, which waits for the next `RunPosted`.
 */
#include "platform/async/main_thread.h"

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/immortal.h"

namespace Ovra {
namespace {

struct Inbox {
  Mutex mutex;
  std::vector<std::function<void()>> work OVRA_GUARDED_BY(mutex);
  bool closed OVRA_GUARDED_BY(mutex) = false;

  std::vector<std::function<void()>> Take() {
    Lock lock(mutex);
    return std::exchange(work, {});
  }
};

// Never destroyed, like all process-wide state of the platform: other statics may still use it on their way out.
Inbox& TheInbox() {
  static auto& inbox = MakeImmortal<Inbox>();
  return inbox;
}

std::atomic<std::thread::id> mainThreadId = std::this_thread::get_id();

}  // namespace

bool MainThread::IsCurrent() { return mainThreadId == std::this_thread::get_id(); }

void MainThread::Post(std::function<void()> work) {
  Inbox& inbox = TheInbox();
  Lock lock(inbox.mutex);
  if (!inbox.closed) inbox.work.push_back(std::move(work));
}

Event<const std::exception_ptr&>& MainThread::UnobservedFailure() {
  static auto& event = MakeImmortal<Event<const std::exception_ptr&>>();
  return event;
}

void MainThread::Adopt() { mainThreadId = std::this_thread::get_id(); }

void MainThread::RunPosted() {
  for (const auto& work : TheInbox().Take()) {
    try {
      work();
    } catch (...) {
      // Caught for each piece of work, so that one failure does not cost the rest of the batch.
      UnobservedFailure().Raise(std::current_exception());
    }
  }
}

void MainThread::Close() {
  Inbox& inbox = TheInbox();
  {
    Lock lock(inbox.mutex);
    // Closed before the inbox is emptied, so that no post slips in between. The dropped work dies
    // outside the lock, as its destructors may post.
    inbox.closed = true;
  }
  inbox.Take();
}

}  // namespace Ovra
