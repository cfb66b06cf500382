#include "platform/io/name_lookup.h"

#include <ares.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <list>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/text.h"
#include "platform/engine/application.h"
#include "platform/engine/engine_log.h"
#include "platform/io/socket_error.h"
#include "platform/io/thread.h"
#include "platform/java/java_class.h"
#include "platform/java/java_proxy.h"
#include "platform/java/java_runtime.h"

namespace Ovra::Detail {
namespace {

// Each name server gets this long, and twice as long on the second try; then the look-up fails.
constexpr int ServerTimeoutMilliseconds = 5000;
constexpr int TriesPerServer = 2;
// An answer of a type, also one that there is no address of that type, serves every look-up of its name for this long.
// A failure serves none.
constexpr auto AnswerLifetime = std::chrono::seconds(60);
// How long the answer of one type waits for the other's, as RFC 8305 advises: a network that drops questions of one
// type must not hold up the answer of the other.
constexpr auto ResolutionDelay = std::chrono::milliseconds(50);
constexpr std::string_view SystemConfiguration = "/etc/resolv.conf";

using Clock = std::chrono::steady_clock;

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

// c-ares answers these names itself, never with the network, and a question for their IPv6 addresses alone it leaves
// unanswered. Asked for both types at once, it answers.
bool IsLocalName(std::string_view name) {
  const std::string lower = ToLower(TrimEnd(name, "."));
  return lower == "localhost" || lower.ends_with(".localhost");
}

// Both types in turn, IPv6 first, so that a connection tries the other type early.
std::vector<std::string> Interleaved(const std::vector<std::string>& ipv6, const std::vector<std::string>& ipv4) {
  std::vector<std::string> addresses;
  for (std::size_t i = 0; i < std::max(ipv6.size(), ipv4.size()); ++i) {
    if (i < ipv6.size()) addresses.push_back(ipv6[i]);
    if (i < ipv4.size()) addresses.push_back(ipv4[i]);
  }
  return addresses;
}

// The changes of the default network that the platform has told of.
std::atomic<std::uint64_t> networkChanges = 0;

// Java's word, from the network watch, that the default network has changed.
class NetworkChangeNotice final : public JavaProxy {
 public:
  NetworkChangeNotice() : JavaProxy("java.lang.Runnable") {}

  JavaObject Invoke(std::string_view, const JavaArguments&) override {
    ++networkChanges;
    return {};
  }
};

// What a channel's name servers come from. Where it differs from the current channel's, they may have changed.
struct Configuration {
  std::string path;                      // Of the resolver file, where the platform has one.
  std::array<std::int64_t, 7> status{};  // Of that file; zeros where there is none.
  std::uint64_t networkChanges = 0;

  bool operator==(const Configuration&) const = default;
};

// Enough to tell that a file was replaced or written to.
std::array<std::int64_t, 7> StatusOf(const std::string& path) {
  struct stat file{};
  if (stat(path.c_str(), &file) != 0) return {};
  return {static_cast<std::int64_t>(file.st_dev),
          static_cast<std::int64_t>(file.st_ino),
          file.st_size,
          file.st_mtim.tv_sec,
          file.st_mtim.tv_nsec,
          file.st_ctim.tv_sec,
          file.st_ctim.tv_nsec};
}

// The channels, and the thread that drives them. c-ares needs no thread of its own, and answers a question that it
// could not finish when its channel is destroyed.
class Resolver {
 public:
  static Resolver& Instance() {
    static auto& resolver = MakeImmortal<Resolver>();
    return resolver;
  }

  void Submit(std::string name, NameLookUp::Families families, std::weak_ptr<NameLookUp> lookUp) {
    Lock lock(_mutex);
    if (_hasEnded) throw InvalidOperationError("No name can be looked up: the application is quitting.");
    if (!_isRunning) Thread::Start("NameLookUp", [this](const std::stop_token& stop) { Run(stop); });
    _isRunning = true;
    _submitted.push_back({std::move(name), families, std::move(lookUp)});
    Wake();
  }

  void SetConfigurationPath(std::string path) {
    Lock lock(_mutex);
    _configurationPath = std::move(path);
  }

  // The configuration as it is now, and the count of the changes that any thread has seen up to it.
  std::pair<Configuration, std::uint64_t> CurrentConfiguration() {
    Configuration configuration{.networkChanges = networkChanges};
    Lock lock(_mutex);
    configuration.path = _configurationPath;
    configuration.status = StatusOf(configuration.path);
    if (_seen && *_seen != configuration) ++_changes;
    _seen = configuration;
    return {std::move(configuration), _changes};
  }

 private:
  struct Submitted {
    std::string name;
    NameLookUp::Families families;
    std::weak_ptr<NameLookUp> lookUp;
  };

  // One look-up while the answers of its types come in.
  struct Gathering {
    std::weak_ptr<NameLookUp> lookUp;
    std::string name;
    bool isIpv4Only = false;
    int awaited = 0;  // Types without an answer.
    std::vector<std::string> ipv6;
    std::vector<std::string> ipv4;
    int failure = ARES_ENODATA;                 // Of the last type that gave no address.
    std::optional<Clock::time_point> deadline;  // For the types that are still awaited.
    bool isAnswered = false;
  };

  // A channel asks the name servers that the configuration named when it opened.
  struct Channel {
    ares_channel channel = nullptr;
    std::uint64_t changes = 0;  // Of the configuration, up to the one that it asks.
    int inFlight = 0;
  };

  // A question in flight. A channel's questions serve only look-ups that came while it was the current one.
  struct Question {
    std::string name;
    int family = AF_UNSPEC;
    Channel* channel = nullptr;

    auto operator<=>(const Question&) const = default;
  };

  struct Kept {
    Clock::time_point expiry;
    std::vector<std::string> addresses;  // Empty for a type that the name has none of.
  };

  void Run(const std::stop_token& stop) {
    const std::stop_callback onStop(stop, [this] { Wake(); });
    while (!stop.stop_requested()) {
      for (Submitted& submitted : TakeSubmitted()) Ask(std::move(submitted));
      WaitAndProcess();
      AnswerThoseDelayedEnough();
      CloseIdleChannels();
    }
    for (Channel& channel : _channels) ares_destroy(channel.channel);
    for (const Submitted& submitted : TakeSubmitted(true)) {
      Answer(submitted.lookUp, ARES_EDESTRUCTION, submitted.name, {}, false);
    }
  }

  std::vector<Submitted> TakeSubmitted(bool last = false) {
    Lock lock(_mutex);
    _hasEnded = last;
    return std::exchange(_submitted, {});
  }

  void Ask(Submitted submitted) {
    const auto gathering = std::make_shared<Gathering>(Gathering{
        .lookUp = std::move(submitted.lookUp),
        .name = std::move(submitted.name),
        .isIpv4Only = submitted.families == NameLookUp::Families::IPv4,
    });
    const std::vector<int> families = gathering->isIpv4Only          ? std::vector{AF_INET}
                                      : IsLocalName(gathering->name) ? std::vector{AF_UNSPEC}
                                                                     : std::vector{AF_INET6, AF_INET};
    gathering->awaited = static_cast<int>(families.size());
    const auto now = Clock::now();
    std::erase_if(_answers, [now](const auto& kept) { return kept.second.expiry <= now; });
    int opened = ARES_SUCCESS;
    Channel* const channel = CurrentChannel(opened);
    for (const int family : families) {
      if (const auto kept = _answers.find({gathering->name, family}); kept != _answers.end()) {
        Record(gathering, family, ARES_SUCCESS, kept->second.addresses);
      } else if (!channel) {
        Record(gathering, family, opened, {});
      } else {
        const auto [query, isNew] = _queries.try_emplace({gathering->name, family, channel});
        query->second.push_back(gathering);
        if (!isNew) continue;
        ++channel->inFlight;
        const ares_addrinfo_hints hints{.ai_family = family};
        // It may answer at once.
        ares_getaddrinfo(channel->channel, gathering->name.c_str(), nullptr, &hints, &OnAnswer,
                         new Question(query->first));
      }
    }
  }

  // The system's name servers change with the network, and so does what they say. Each look-up sees whether the
  // resolver file's status, or the count of changes that the platform has told of, differs from the current channel's;
  // then a new channel opens, and what was kept of the old network's answers goes.
  Channel* CurrentChannel(int& status) {
    static const int initialized = ares_library_init(ARES_LIB_INIT_ALL);
    if (initialized == ARES_SUCCESS) ListenToThePlatform();
    auto [configuration, changes] = CurrentConfiguration();
    if (!_channels.empty() && _channels.back().changes == changes) return &_channels.back();
    ares_options options{.timeout = ServerTimeoutMilliseconds, .tries = TriesPerServer};
    int optionMask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
#if !defined(__ANDROID__)  // There c-ares asks the connectivity service.
    std::string path = configuration.path;
    options.resolvconf_path = path.data();
    optionMask |= ARES_OPT_RESOLVCONF;
#endif
    ares_channel channel = nullptr;
    status = initialized == ARES_SUCCESS ? ares_init_options(&channel, &options, optionMask) : initialized;
    if (status != ARES_SUCCESS) return nullptr;
    if (!_channels.empty()) _answers.clear();
    return &_channels.emplace_back(Channel{channel, changes});
  }

  // Once Java has an activity, its connectivity service tells of each change of the default network, and on Android
  // it names the name servers too. Until then each look-up tries again; a failure is logged, and not tried again.
  void ListenToThePlatform() {
    if (_hasAskedThePlatform || !JavaRuntime::IsConnected()) return;
    try {
      const JavaObject activity = JavaRuntime::CurrentActivity();
      if (!activity) return;
      _hasAskedThePlatform = true;
      const auto service = activity.Call<JavaObject>("getSystemService", {std::string("connectivity")});
      if (!service) throw JavaError("The activity has no connectivity service.");
#if defined(__ANDROID__)
      ares_library_init_jvm(static_cast<JavaVM*>(JavaRuntime::Machine()));
      if (const int status = ares_library_init_android(static_cast<jobject>(service.Native()));
          status != ARES_SUCCESS) {
        throw SocketError(Format("The connectivity service names no name server: {}", ares_strerror(status)));
      }
      ++networkChanges;  // A channel opened before did not ask it.
#endif
      const JavaObject notice = JavaProxy::Expose(std::make_shared<NetworkChangeNotice>());
      service.Call("registerDefaultNetworkCallback", {JavaClass("ovra.NetworkWatch").New({notice})});
    } catch (const std::exception& error) {
      EngineLog::Write(LogKind::Warning, Format("Name look-ups hear of no change of network: {}", error.what()));
    }
  }

  // Not from inside a channel's callback.
  void CloseIdleChannels() {
    while (_channels.size() > 1 && _channels.front().inFlight == 0) {
      ares_destroy(_channels.front().channel);
      _channels.pop_front();
    }
  }

  static void OnAnswer(void* context, int status, int, ares_addrinfo* answer) {
    const std::unique_ptr<Question> question(static_cast<Question*>(context));
    const std::unique_ptr<ares_addrinfo, decltype(&ares_freeaddrinfo)> owner(answer, &ares_freeaddrinfo);
    Resolver& resolver = Instance();
    const auto gatherings = std::move(resolver._queries.extract(*question).mapped());
    --question->channel->inFlight;
    const std::vector<std::string> addresses = AddressesOf(answer);
    const bool isAnswer = (status == ARES_SUCCESS && !addresses.empty()) || status == ARES_ENODATA;
    if (isAnswer && question->channel == &resolver._channels.back()) {
      resolver._answers.insert_or_assign({question->name, question->family},
                                         Kept{Clock::now() + AnswerLifetime, addresses});
    }
    for (const auto& gathering : gatherings) resolver.Record(gathering, question->family, status, addresses);
  }

  void Record(const std::shared_ptr<Gathering>& gathering, int family, int status,
              const std::vector<std::string>& addresses) {
    if (gathering->isAnswered) return;
    (family == AF_INET6 ? gathering->ipv6 : gathering->ipv4) = addresses;  // Both types of AF_UNSPEC in the second.
    if (addresses.empty() && status != ARES_SUCCESS) gathering->failure = status;
    if (--gathering->awaited == 0) return Finish(*gathering);
    if (!addresses.empty() && !gathering->deadline) {
      gathering->deadline = Clock::now() + ResolutionDelay;
      _delayed.push_back(gathering);
    }
  }

  void AnswerThoseDelayedEnough() {
    const auto now = Clock::now();
    std::erase_if(_delayed, [now](const std::shared_ptr<Gathering>& gathering) {
      if (!gathering->isAnswered && *gathering->deadline <= now) Finish(*gathering);
      return gathering->isAnswered;
    });
  }

  static void Finish(Gathering& gathering) {
    gathering.isAnswered = true;
    const std::vector<std::string> addresses = Interleaved(gathering.ipv6, gathering.ipv4);
    Answer(gathering.lookUp, addresses.empty() ? gathering.failure : ARES_SUCCESS, gathering.name, addresses,
           gathering.isIpv4Only);
  }

  static void Answer(const std::weak_ptr<NameLookUp>& lookUp, int status, const std::string& name,
                     const std::vector<std::string>& addresses, bool isIpv4Only) {
    const auto alive = lookUp.lock();
    const NameLookUp::Completion completion = alive ? alive->Claim() : nullptr;
    if (!completion) return;
    if (status == ARES_SUCCESS && !addresses.empty()) return completion(nullptr, addresses);
    const char* reason = status == ARES_SUCCESS || status == ARES_ENODATA
                             ? (isIpv4Only ? "it has no IPv4 address" : "it has no address")
                             : ares_strerror(status);
    completion(std::make_exception_ptr(SocketError(Format("Cannot look up {}: {}", name, reason))), {});
  }

  void WaitAndProcess() {
    std::vector<pollfd> polled{{.fd = _wake, .events = POLLIN}};
    std::vector<ares_channel> owners{nullptr};
    timeval room{};
    const timeval* next = nullptr;
    for (const Channel& channel : _channels) {
      std::array<ares_socket_t, ARES_GETSOCK_MAXNUM> sockets{};
      const int uses = ares_getsock(channel.channel, sockets.data(), static_cast<int>(sockets.size()));
      for (std::size_t i = 0; i < sockets.size(); ++i) {
        const auto events = static_cast<short>((ARES_GETSOCK_READABLE(uses, i) ? POLLIN : 0) |
                                               (ARES_GETSOCK_WRITABLE(uses, i) ? POLLOUT : 0));
        if (events) polled.push_back({.fd = sockets[i], .events = events}), owners.push_back(channel.channel);
      }
      timeval earlier{};
      next = ares_timeout(channel.channel, next ? &room : nullptr, &earlier);
      if (next) room = *next;
    }
    int milliseconds = next ? static_cast<int>(room.tv_sec * 1000 + (room.tv_usec + 999) / 1000) : -1;
    for (const auto& gathering : _delayed) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*gathering->deadline - Clock::now());
      const int delay = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
      milliseconds = milliseconds < 0 ? delay : std::min(milliseconds, delay);
    }
    poll(polled.data(), polled.size(), milliseconds);

    if (std::uint64_t wakes = 0; polled.front().revents) (void)read(_wake, &wakes, sizeof wakes);
    for (std::size_t i = 1; i < polled.size(); ++i) {
      const bool readable = polled[i].revents & (POLLIN | POLLERR | POLLHUP);
      const bool writable = polled[i].revents & (POLLOUT | POLLERR | POLLHUP);
      if (readable || writable) {
        ares_process_fd(owners[i], readable ? polled[i].fd : ARES_SOCKET_BAD,
                        writable ? polled[i].fd : ARES_SOCKET_BAD);
      }
    }
    for (const Channel& channel : _channels) ares_process_fd(channel.channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  }

  void Wake() const {
    const std::uint64_t one = 1;
    (void)write(_wake, &one, sizeof one);
  }

  const int _wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  Mutex _mutex;
  std::vector<Submitted> _submitted OVRA_GUARDED_BY(_mutex);
  std::string _configurationPath OVRA_GUARDED_BY(_mutex){SystemConfiguration};
  std::optional<Configuration> _seen OVRA_GUARDED_BY(_mutex);  // Last.
  std::uint64_t _changes OVRA_GUARDED_BY(_mutex) = 0;
  bool _isRunning OVRA_GUARDED_BY(_mutex) = false;
  bool _hasEnded OVRA_GUARDED_BY(_mutex) = false;
  // The thread's own. The current channel is the last.
  std::list<Channel> _channels;
  std::map<Question, std::vector<std::shared_ptr<Gathering>>> _queries;
  std::map<std::pair<std::string, int>, Kept> _answers;
  std::vector<std::shared_ptr<Gathering>> _delayed;  // Those with some answers, waiting for the rest.
  bool _hasAskedThePlatform = false;                 // For its name servers and their changes.
};

}  // namespace

std::shared_ptr<NameLookUp> NameLookUp::Start(std::string name, Families families, Completion completion) {
  std::shared_ptr<NameLookUp> lookUp(new NameLookUp(std::move(completion)));
  Resolver::Instance().Submit(std::move(name), families, lookUp);
  return lookUp;
}

std::vector<std::string> NameLookUp::Wait(std::string name, Families families, std::chrono::milliseconds patience) {
  const auto answer = std::make_shared<std::promise<std::vector<std::string>>>();
  const auto lookUp =
      Start(name, families, [answer](const std::exception_ptr& error, const std::vector<std::string>& addresses) {
        error ? answer->set_exception(error) : answer->set_value(addresses);
      });
  std::future<std::vector<std::string>> addresses = answer->get_future();
  if (addresses.wait_for(patience) == std::future_status::timeout) {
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

void NameLookUp::SetConfigurationPath(std::string path) { Resolver::Instance().SetConfigurationPath(std::move(path)); }

std::uint64_t NameLookUp::ConfigurationChanges() { return Resolver::Instance().CurrentConfiguration().second; }

NameLookUp::Completion NameLookUp::Claim() {
  Lock lock(_mutex);
  return std::exchange(_completion, nullptr);
}

}  // namespace Ovra::Detail
