// Both kinds of socket live in this one file, since they share an Asio context that no header may show.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <limits>

#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/io/connect_race.h"
#include "platform/io/name_lookup.h"
#include "platform/io/tcp_socket.h"
#include "platform/io/thread.h"
#include "platform/io/udp_socket.h"

namespace Ovra {
namespace {

using asio::ip::tcp;
using asio::ip::udp;

// Never destroyed: a closed socket may be held until the process ends.
asio::io_context& Context() {
  static auto& context = MakeImmortal<asio::io_context>();
  return context;
}

// At quit the thread still runs the completions of the closed sockets, so that they release what they hold.
void EnsureIoThread() {
  [[maybe_unused]] static const bool started = [] {
    Thread::Start("SocketIo", [](const std::stop_token& stop) {
      auto work = asio::make_work_guard(Context());
      const std::stop_callback onStop(stop, [&] { work.reset(); });
      Context().run();
    });
    return true;
  }();
}

std::exception_ptr ToError(const asio::error_code& code) {
  return code ? std::make_exception_ptr(SocketError(code.message())) : nullptr;
}

void ThrowIfFailed(const asio::error_code& code) {
  if (code) throw SocketError(code.message());
}

// The result of a system call, or none if it is to be tried again.
std::optional<std::size_t> CountOf(ssize_t result) {
  if (result >= 0) return result;
  if (errno != EAGAIN && errno != EINTR) ThrowIfFailed({errno, asio::system_category()});
  return std::nullopt;
}

void CheckPort(int port) {
  if (port < 0 || port > std::numeric_limits<std::uint16_t>::max()) {
    throw ArgumentOutOfRangeError(Format("{} is not a port number.", port), "port", port);
  }
}

// The IPv4 addresses among these, in the order given.
std::vector<std::string> IPv4Of(const std::vector<std::string>& addresses) {
  std::vector<std::string> ipv4;
  for (const std::string& text : addresses) {
    asio::error_code isOther;
    asio::ip::make_address_v4(text, isOther);
    if (!isOther) ipv4.push_back(text);
  }
  return ipv4;
}

std::exception_ptr NoAddressFor(const std::string& host) {
  return std::make_exception_ptr(SocketError(Format("Cannot look up {}: it has no IPv4 address", host)));
}

// Blocks for up to `patience`. Gives at least one end point, or throws.
udp::endpoint LookUpNow(const std::string& host, int port, std::chrono::milliseconds patience) {
  asio::error_code isName;
  const auto address = asio::ip::make_address_v4(host, isName);
  if (!isName) return {address, static_cast<std::uint16_t>(port)};
  const auto addresses = IPv4Of(Detail::NameLookUp::Wait(host, Detail::NameLookUp::Families::IPv4, patience));
  if (addresses.empty()) std::rethrow_exception(NoAddressFor(host));
  return {asio::ip::make_address_v4(addresses.front()), static_cast<std::uint16_t>(port)};
}

}  // namespace

// What pending operations keep alive. Asio watches the descriptors only while a connect or a send is waiting: otherwise
// every packet that arrives would wake the I/O thread for nothing.
class TcpSocket::Connection : public std::enable_shared_from_this<Connection> {
 public:
  ~Connection() {
    if (_descriptor >= 0) close(_descriptor);
  }

  bool IsConnected() const { return _connected; }

  // `work` keeps the I/O thread there for the connect that follows. `Close` takes the look-up back.
  void LookUpAndConnect(std::string host, int port, const ConnectCompletion& completion) {
    Lock lock(_mutex);
    if (_closed) return asio::post(Context(), std::bind_front(completion, ToError(asio::error::operation_aborted)));
    _lookUp = Detail::NameLookUp::Start(
        host, Detail::NameLookUp::Families::IPv4,
        [self = shared_from_this(), host, port, completion, work = asio::make_work_guard(Context())](
            const std::exception_ptr& error, const std::vector<std::string>& addresses) {
          auto ipv4 = IPv4Of(addresses);
          if (error || ipv4.empty()) return completion(error ? error : NoAddressFor(host));
          self->ConnectToAny(host, std::move(ipv4), port, completion);
        });
  }

  // Races the addresses. The I/O thread waits for the race's sockets and its next attempt, and moves it on from there.
  void ConnectToAny(std::string host, std::vector<std::string> addresses, int port, ConnectCompletion completion) {
    Lock lock(_mutex);
    if (_closed) return asio::post(Context(), std::bind_front(completion, ToError(asio::error::operation_aborted)));
    _completion = std::move(completion);
    _race.emplace(std::move(host), std::move(addresses), port);
    FollowRace();
  }

  std::size_t TrySend(ByteView bytes) const {
    return CountOf(send(Descriptor(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)).value_or(0);
  }

  void BeginSend(SharedBytes bytes, SendCompletion completion) {
    Lock lock(_mutex);
    asio::error_code error;
    _socket.assign(tcp::v4(), Descriptor(), error);
    ThrowIfFailed(error);
    _socket.async_send(asio::buffer(bytes.View().data(), bytes.View().size()),
                       [self = shared_from_this(), bytes, completion = std::move(completion)](
                           const asio::error_code& error, std::size_t sent) {
                         self->FinishSend();
                         completion(ToError(error), sent);
                       });
  }

  std::optional<std::size_t> TryReceive(std::span<std::uint8_t> buffer) const {
    const auto received = CountOf(recv(Descriptor(), buffer.data(), buffer.size(), MSG_DONTWAIT));
    ThrowUnlessConnected();  // Our own shutdown must not pass for the peer's.
    return received;
  }

  void WaitUntilReadable() const {
    // A blocking peek wakes more cheaply than `poll`, which is left for the time that Asio has the descriptor.
    if (std::uint8_t first = 0; CountOf(recv(Descriptor(), &first, 1, MSG_PEEK))) return;
    pollfd request{.fd = Descriptor(), .events = POLLIN};
    CountOf(poll(&request, 1, -1));
  }

  void Close() {
    Lock lock(_mutex);
    _closed = true;
    if (_connected.exchange(false)) shutdown(_descriptor, SHUT_RDWR);
    asio::error_code ignored;
    _socket.cancel(ignored);
    if (_race) EndRace(ToError(asio::error::operation_aborted));
    if (const auto lookUp = std::exchange(_lookUp, nullptr)) {
      if (auto completion = lookUp->Claim()) {
        asio::post(Context(), std::bind_front(std::move(completion), ToError(asio::error::operation_aborted),
                                              std::vector<std::string>()));
      }
    }
  }

 private:
  // Lets the race take what its attempts have come to, then ends it or waits for it again. Whatever wakes it, a socket
  // or the delay, the race alone decides whether an attempt is due.
  void FollowRace() OVRA_REQUIRES(_mutex) {
    StopWatchingRace();
    _race->Advance();
    if (_race->IsOver()) {
      return EndRace(_race->Connected() >= 0 ? nullptr : std::make_exception_ptr(SocketError(_race->Failure())));
    }
    const auto wake = [self = shared_from_this()](const asio::error_code& error) {
      if (error) return;  // Stopped watching.
      Lock lock(self->_mutex);
      if (self->_race) self->FollowRace();
    };
    const std::vector<int> sockets = _race->Sockets();
    _watches.reserve(sockets.size());  // So that no watch moves while it waits.
    for (const int socket : sockets) {
      asio::error_code error;
      _watches.emplace_back(Context()).assign(socket, error);
      if (error) return EndRace(ToError(error));
      _watches.back().async_wait(asio::posix::descriptor_base::wait_write, wake);
    }
    if (const auto next = _race->NextAttempt()) {
      _delay.expires_at(*next);
      _delay.async_wait(wake);
    }
  }

  // The race owns the descriptors: Asio only watches them.
  void StopWatchingRace() OVRA_REQUIRES(_mutex) {
    for (asio::posix::stream_descriptor& watch : _watches) watch.release();
    _watches.clear();
    _delay.cancel();
  }

  // Closes the sockets of the race, but the winner's, at once, and has the completion run.
  void EndRace(std::exception_ptr failure) OVRA_REQUIRES(_mutex) {
    StopWatchingRace();
    if (!failure) {
      _descriptor = _race->TakeConnected();
      fcntl(_descriptor, F_SETFL, fcntl(_descriptor, F_GETFL) & ~O_NONBLOCK);  // As `TakeFromAsio` leaves one.
      _connected = true;
    }
    _race.reset();
    asio::post(Context(), std::bind_front(std::exchange(_completion, nullptr), std::move(failure)));
  }

  void FinishSend() {
    Lock lock(_mutex);
    TakeFromAsio(_socket);
  }

  // Blocking again: each call that must not block says so itself.
  static int TakeFromAsio(tcp::socket& socket) {
    asio::error_code ignored;
    socket.native_non_blocking(false, ignored);
    return socket.release();
  }

  int Descriptor() const {
    ThrowUnlessConnected();
    return _descriptor;
  }

  void ThrowUnlessConnected() const {
    if (!_connected) throw SocketError("The socket is not connected.");
  }

  Mutex _mutex;
  tcp::socket _socket OVRA_GUARDED_BY(_mutex){Context()};
  bool _closed OVRA_GUARDED_BY(_mutex) = false;
  // The race, its completion, and what the I/O thread waits for on its behalf: its sockets and its next attempt.
  std::optional<Detail::ConnectRace> _race OVRA_GUARDED_BY(_mutex);
  ConnectCompletion _completion OVRA_GUARDED_BY(_mutex);
  std::vector<asio::posix::stream_descriptor> _watches OVRA_GUARDED_BY(_mutex);
  asio::steady_timer _delay OVRA_GUARDED_BY(_mutex){Context()};
  std::shared_ptr<Detail::NameLookUp> _lookUp OVRA_GUARDED_BY(_mutex);
  int _descriptor = -1;  // Set once, before `_connected`.
  std::atomic<bool> _connected = false;
};

TcpSocket::TcpSocket() : _connection(std::make_shared<Connection>()) {}

void TcpSocket::BeginConnect(std::string host, int port, ConnectCompletion completion) {
  CheckPort(port);
  EnsureIoThread();
  asio::error_code isName;
  asio::ip::make_address_v4(host, isName);
  if (!isName) return _connection->ConnectToAny(host, {host}, port, std::move(completion));
  _connection->LookUpAndConnect(std::move(host), port, completion);
}

bool TcpSocket::IsConnected() const { return _connection->IsConnected(); }

std::size_t TcpSocket::TrySend(ByteView bytes) { return _connection->TrySend(bytes); }

void TcpSocket::BeginSend(SharedBytes bytes, SendCompletion completion) {
  _connection->BeginSend(std::move(bytes), std::move(completion));
}

std::optional<std::size_t> TcpSocket::TryReceive(std::span<std::uint8_t> buffer) {
  return _connection->TryReceive(buffer);
}

void TcpSocket::WaitUntilReadable() { _connection->WaitUntilReadable(); }

void TcpSocket::Close() noexcept { _connection->Close(); }

// Only synchronous operations, which Asio allows side by side.
struct UdpSocket::Native {
  udp::socket socket{Context()};
  std::atomic<bool> closed = false;
};

UdpSocket::UdpSocket(const std::string& host, int port) : _native(std::make_unique<Native>()) {
  CheckPort(port);
  asio::error_code error;
  _native->socket.connect(LookUpNow(host, port, LookUpLimit), error);
  ThrowIfFailed(error);
}

UdpSocket::~UdpSocket() = default;

std::size_t UdpSocket::Send(ByteView datagram) {
  asio::error_code error;
  const std::size_t sent = _native->socket.send(asio::buffer(datagram.data(), datagram.size()), 0, error);
  ThrowIfFailed(error);
  return sent;
}

std::optional<std::size_t> UdpSocket::Receive(std::span<std::uint8_t> buffer) {
  while (true) {
    asio::error_code error;
    const std::size_t received = _native->socket.receive(asio::buffer(buffer.data(), buffer.size()), 0, error);
    if (_native->closed) return std::nullopt;
    if (error == asio::error::interrupted) continue;
    ThrowIfFailed(error);
    return received;
  }
}

void UdpSocket::Close() {
  if (_native->closed.exchange(true)) return;
  asio::error_code error;
  _native->socket.shutdown(udp::socket::shutdown_both, error);
  ThrowIfFailed(error);
}

}  // namespace Ovra
