#include "platform/io/name_lookup.h"

#include <ares.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <map>
#include <span>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/engine/application.h"
#include "platform/io/socket_error.h"
#include "platform/io/thread.h"

namespace Ovra::Detail {
namespace {

// Each name server gets this long, and twice as long on the second try; then the look-up fails.
constexpr int ServerTimeoutMilliseconds = 5000;
constexpr int TriesPerServer = 2;
// An answer serves every look-up of its name for this long. A failure serves none.
constexpr auto AnswerLifetime = std::chrono::seconds(60);

std::vector<std::string> AddressesOf(const ares_addrinfo* answer) {
  std::vector<std::string> addresses;
  for (const ares_addrinfo_node* node = answer ? answer->nodes : nullptr; node; node = node->ai_next) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void* address =
        node->ai_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(node->ai_addr)->sin6_addr)
            : &reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr;
    if (!inet_ntop(node->ai_family, address, text.data(), text.size())) continue;
    if (std::ranges::find(addresses, text.data()) == addresses.end()) addresses.emplace_back(text.data());
  }
  return addresses;
}

// The channel, and the thread that drives it. c-ares needs no thread of its own, and answers a look-up that it could
// not finish when the channel is destroyed.
class Resolver {
 public:
  static Resolver& Instance() {
    static auto& resolver = *new Resolver;
    return resolver;
  }

  void Submit(std::string name, std::weak_ptr<NameLookUp> lookUp) {
    Lock lock(_mutex);
    if (_hasEnded) throw InvalidOperationError("No name can be looked up: the application is quitting.");
    if (!_isRunning) Thread::Start("NameLookUp", [this](const std::stop_token& stop) { Run(stop); });
    _isRunning = true;
    _submitted.emplace_back(std::move(name), std::move(lookUp));
    Wake();
  }

 private:
  using Waiters = std::vector<std::weak_ptr<NameLookUp>>;

  struct Kept {
    std::chrono::steady_clock::time_point expiry;
    std::vector<std::string> addresses;
  };

  void Run(const std::stop_token& stop) {
    const std::stop_callback onStop(stop, [this] { Wake(); });
    while (!stop.stop_requested()) {
      for (auto& [name, lookUp] : TakeSubmitted()) Ask(std::move(name), std::move(lookUp));
      WaitAndProcess();
    }
    if (_channel) ares_destroy(_channel);
    for (auto& [name, lookUp] : TakeSubmitted(true)) Answer(lookUp, ARES_EDESTRUCTION, name, {});
  }

  // The system's name servers change with the network. A channel reads them as it opens, so each one that finds no
  // look-up in flight opens a new one.
  int Reopen() {
    if (_channel) ares_destroy(std::exchange(_channel, nullptr));
    static const int initialized = ares_library_init(ARES_LIB_INIT_ALL);
    ares_options options{.timeout = ServerTimeoutMilliseconds, .tries = TriesPerServer};
    const int result = initialized == ARES_SUCCESS
                           ? ares_init_options(&_channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES)
                           : initialized;
    if (result != ARES_SUCCESS) _channel = nullptr;
    return result;
  }

  std::vector<std::pair<std::string, std::weak_ptr<NameLookUp>>> TakeSubmitted(bool last = false) {
    Lock lock(_mutex);
    _hasEnded = last;
    return std::exchange(_submitted, {});
  }

  void Ask(std::string name, std::weak_ptr<NameLookUp> lookUp) {
    if (const auto kept = _answers.find(name); kept != _answers.end()) {
      if (std::chrono::steady_clock::now() < kept->second.expiry) {
        return Answer(lookUp, ARES_SUCCESS, name, kept->second.addresses);
      }
      _answers.erase(kept);
    }
    const bool isIdle = _queries.empty();
    const auto [query, isNew] = _queries.try_emplace(name);
    query->second.push_back(std::move(lookUp));
    if (!isNew) return;
    if (const int opened = isIdle ? Reopen() : ARES_SUCCESS; opened != ARES_SUCCESS) {
      return OnAnswer(new std::string(name), opened, 0, nullptr);
    }
    const ares_addrinfo_hints hints{.ai_family = AF_UNSPEC};
    // It may answer at once.
    ares_getaddrinfo(_channel, name.c_str(), nullptr, &hints, &OnAnswer, new std::string(name));
  }

  static void OnAnswer(void* context, int status, int, ares_addrinfo* answer) {
    const std::unique_ptr<std::string> name(static_cast<std::string*>(context));
    const std::unique_ptr<ares_addrinfo, decltype(&ares_freeaddrinfo)> owner(answer, &ares_freeaddrinfo);
    Resolver& resolver = Instance();
    const Waiters waiters = std::move(resolver._queries.extract(*name).mapped());
    const std::vector<std::string> addresses = AddressesOf(answer);
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(resolver._answers, [now](const auto& kept) { return kept.second.expiry <= now; });
    if (status == ARES_SUCCESS && !addresses.empty()) {
      resolver._answers.insert_or_assign(*name, Kept{now + AnswerLifetime, addresses});
    }
    for (const auto& lookUp : waiters) Answer(lookUp, status, *name, addresses);
  }

  static void Answer(const std::weak_ptr<NameLookUp>& lookUp, int status, const std::string& name,
                     const std::vector<std::string>& addresses) {
    const auto alive = lookUp.lock();
    const NameLookUp::Completion completion = alive ? alive->Claim() : nullptr;
    if (!completion) return;
    if (status == ARES_SUCCESS && !addresses.empty()) return completion(nullptr, addresses);
    const char* reason = status == ARES_SUCCESS ? "it has no address" : ares_strerror(status);
    completion(std::make_exception_ptr(SocketError(Format("Cannot look up {}: {}", name, reason))), {});
  }

  void WaitAndProcess() {
    std::array<ares_socket_t, ARES_GETSOCK_MAXNUM> sockets{};
    const int uses = _channel ? ares_getsock(_channel, sockets.data(), static_cast<int>(sockets.size())) : 0;
    std::vector<pollfd> polled{{.fd = _wake, .events = POLLIN}};
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      const auto events = static_cast<short>((ARES_GETSOCK_READABLE(uses, i) ? POLLIN : 0) |
                                             (ARES_GETSOCK_WRITABLE(uses, i) ? POLLOUT : 0));
      if (events) polled.push_back({.fd = sockets[i], .events = events});
    }
    timeval room{};
    const timeval* next = _channel ? ares_timeout(_channel, nullptr, &room) : nullptr;
    const int milliseconds = next ? static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000) : -1;
    poll(polled.data(), polled.size(), milliseconds);

    if (std::uint64_t wakes = 0; polled.front().revents) (void)read(_wake, &wakes, sizeof wakes);
    if (!_channel) return;
    for (const pollfd& socket : std::span(polled).subspan(1)) {
      const bool readable = socket.revents & (POLLIN | POLLERR | POLLHUP);
      const bool writable = socket.revents & (POLLOUT | POLLERR | POLLHUP);
      if (readable || writable) {
        ares_process_fd(_channel, readable ? socket.fd : ARES_SOCKET_BAD, writable ? socket.fd : ARES_SOCKET_BAD);
      }
    }
    ares_process_fd(_channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // The time-outs.
  }

  void Wake() const {
    const std::uint64_t one = 1;
    (void)write(_wake, &one, sizeof one);
  }

  const int _wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  Mutex _mutex;
  std::vector<std::pair<std::string, std::weak_ptr<NameLookUp>>> _submitted OVRA_GUARDED_BY(_mutex);
  bool _isRunning OVRA_GUARDED_BY(_mutex) = false;
  bool _hasEnded OVRA_GUARDED_BY(_mutex) = false;
  // The thread's own.
  ares_channel _channel = nullptr;
  std::map<std::string, Waiters> _queries;
  std::map<std::string, Kept> _answers;
};

}  // namespace

std::shared_ptr<NameLookUp> NameLookUp::Start(std::string name, Completion completion) {
  std::shared_ptr<NameLookUp> lookUp(new NameLookUp(std::move(completion)));
  Resolver::Instance().Submit(std::move(name), lookUp);
  return lookUp;
}

std::vector<std::string> NameLookUp::Wait(std::string name, std::chrono::milliseconds patience) {
  const auto answer = std::make_shared<std::promise<std::vector<std::string>>>();
  const auto lookUp = Start(name, [answer](const std::exception_ptr& error, const std::vector<std::string>& addresses) {
    error ? answer->set_exception(error) : answer->set_value(addresses);
  });
  std::future<std::vector<std::string>> addresses = answer->get_future();
  if (patience.count() > 0 && addresses.wait_for(patience) == std::future_status::timeout) {
    throw SocketError(Format("Cannot look up {}: no answer within {} milliseconds", name, patience.count()));
  }
  return addresses.get();
}

bool NameLookUp::IsAddress(std::string_view host) {
  const std::string bare(Trim(host, "[]"));
  std::array<std::uint8_t, sizeof(in6_addr)> address{};
  return inet_pton(AF_INET, bare.c_str(), address.data()) == 1 ||
         inet_pton(AF_INET6, bare.c_str(), address.data()) == 1;
}

NameLookUp::Completion NameLookUp::Claim() {
  Lock lock(_mutex);
  return std::exchange(_completion, nullptr);
}

}  // namespace Ovra::Detail
