#include "platform/io/thread.h"

#include <pthread.h>

#include <future>
#include <list>
#include <thread>

#include "platform/async/main_thread.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/engine/engine.h"

namespace Ovra {
namespace {

// The threads that nobody has joined yet.
class Unjoined {
 public:
  Unjoined() {
    Engine::JoiningThreads().Subscribe([this] { StopAndJoinAll(); }).Detach();
  }

  static Unjoined& Instance() {
    static auto& unjoined = MakeImmortal<Unjoined>();
    return unjoined;
  }

  void Add(const std::string& name, std::stop_source stop, std::shared_future<void> ended, auto run) {
    Lock lock(_mutex);
    if (Application::IsQuitting()) throw InvalidOperationError(Format("The thread {} cannot start: quitting.", name));
    _threads.remove_if([](const Entry& entry) { return entry.HasEnded(); });
    _threads.emplace_back(std::move(stop), std::move(ended), std::jthread(std::move(run)));
  }

 private:
  struct Entry {
    std::stop_source stop;
    std::shared_future<void> ended;
    std::jthread thread;  // Its destructor joins.

    bool HasEnded() const { return ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  };

  void StopAndJoinAll() {
    std::list<Entry> threads;
    {
      Lock lock(_mutex);
      threads.swap(_threads);
    }
    // All are asked before any is joined, since one may be waiting for another.
    for (Entry& entry : threads) entry.stop.request_stop();
  }

  Mutex _mutex;
  std::list<Entry> _threads OVRA_GUARDED_BY(_mutex);
};

void NameThisThread(const std::string& name) {
  constexpr std::size_t MaxSystemNameLength = 15;
  pthread_setname_np(pthread_self(), name.substr(0, MaxSystemNameLength).c_str());
}

}  // namespace

struct Thread::State {
  std::stop_source stop;
  std::promise<void> end;
  const std::shared_future<void> ended = end.get_future().share();
};

Thread Thread::Start(std::string name, Body body) {
  const auto state = std::make_shared<State>();
  Unjoined::Instance().Add(name, state->stop, state->ended, [name, state, body = std::move(body)]() mutable {
    NameThisThread(name);
    try {
      std::exchange(body, nullptr)(state->stop.get_token());
    } catch (...) {
      MainThread::UnobservedFailure().Raise(std::current_exception());
    }
    state->end.set_value();
  });
  return Thread(state);
}

void Thread::RequestStop() const { _state->stop.request_stop(); }

void Thread::WaitForEnd() const { _state->ended.wait(); }

void Thread::WaitForEnd(std::chrono::steady_clock::time_point deadline) const { _state->ended.wait_until(deadline); }

}  // namespace Ovra
