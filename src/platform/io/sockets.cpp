// Both kinds of socket live in this one file, since they share an Asio context that no header may show.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <poll.h>

#include <atomic>
#include <deque>
#include <limits>

#include "platform/base/format.h"
#include "platform/base/mutex.h"
#include "platform/io/tcp_socket.h"
#include "platform/io/thread.h"
#include "platform/io/udp_socket.h"

namespace Ovra {
namespace {

using asio::ip::tcp;
using asio::ip::udp;

// Never destroyed: a closed socket may be held until the process ends.
asio::io_context& Context() {
  static auto& context = *new asio::io_context;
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

void CheckPort(int port) {
  if (port < 0 || port > std::numeric_limits<std::uint16_t>::max()) {
    throw ArgumentOutOfRangeError(Format("{} is not a port number.", port), "port", port);
  }
}

// Blocks. Gives at least one end point unless it sets `error`.
template <class Protocol>
std::deque<typename Protocol::endpoint> Resolve(const std::string& host, int port, asio::error_code& error) {
  using Resolver = typename Protocol::resolver;
  const auto found =
      Resolver(Context()).resolve(Protocol::v4(), host, std::to_string(port), Resolver::numeric_service, error);
  if (!error && found.empty()) error = asio::error::host_not_found;
  return {found.begin(), found.end()};
}

}  // namespace

// What pending operations keep alive. Asio allows a synchronous read beside other operations on an open socket, so
// receiving needs no lock. `_mutex` puts everything else in order, and is never held while anything blocks.
class TcpSocket::Connection : public std::enable_shared_from_this<Connection> {
 public:
  bool IsConnected() const { return _connected; }

  void ResolveAndConnect(const std::string& host, int port, const ConnectCompletion& completion) {
    asio::error_code error;
    auto endpoints = Resolve<tcp>(host, port, error);
    error ? completion(ToError(error)) : ConnectToFirst(std::move(endpoints), completion);
  }

  std::size_t TrySend(ByteView bytes) {
    Lock lock(_mutex);
    ThrowUnlessConnected();
    asio::error_code error;
    const std::size_t sent = _socket.send(asio::buffer(bytes.data(), bytes.size()), 0, error);
    if (error != asio::error::would_block) ThrowIfFailed(error);
    return sent;
  }

  void BeginSend(SharedBytes bytes, SendCompletion completion) {
    Lock lock(_mutex);
    ThrowUnlessConnected();
    _socket.async_send(asio::buffer(bytes.View().data(), bytes.View().size()),
                       [self = shared_from_this(), bytes, completion = std::move(completion)](
                           const asio::error_code& error, std::size_t sent) { completion(ToError(error), sent); });
  }

  std::optional<std::size_t> TryReceive(std::span<std::uint8_t> buffer) {
    ThrowUnlessConnected();
    asio::error_code error;
    const std::size_t received = _socket.receive(asio::buffer(buffer.data(), buffer.size()), 0, error);
    ThrowUnlessConnected();  // Our own shutdown must not pass for the peer's.
    if (error == asio::error::would_block) return std::nullopt;
    if (error != asio::error::eof) ThrowIfFailed(error);
    return received;
  }

  void WaitUntilReadable() {
    ThrowUnlessConnected();
    // Asio's own wait does not block on a non-blocking socket.
    pollfd request{.fd = _socket.native_handle(), .events = POLLIN};
    if (poll(&request, 1, -1) < 0 && errno != EINTR) ThrowIfFailed({errno, asio::system_category()});
  }

  void Close() {
    Lock lock(_mutex);
    if (std::exchange(_closed, true)) return;
    asio::error_code ignored;
    if (_connected.exchange(false)) _socket.shutdown(tcp::socket::shutdown_both, ignored);
    _socket.cancel(ignored);
  }

 private:
  void ConnectToFirst(std::deque<tcp::endpoint> endpoints, const ConnectCompletion& completion) {
    {
      Lock lock(_mutex);
      if (!_closed) {
        const tcp::endpoint first = endpoints.front();
        endpoints.pop_front();
        asio::error_code ignored;
        _socket.close(ignored);  // A socket whose connect failed cannot try again. Connecting opens a new one.
        return _socket.async_connect(first, [self = shared_from_this(), endpoints, completion](asio::error_code error) {
          if (!error) error = self->FinishConnect();
          error && !endpoints.empty() ? self->ConnectToFirst(endpoints, completion) : completion(ToError(error));
        });
      }
    }
    completion(ToError(asio::error::operation_aborted));
  }

  asio::error_code FinishConnect() {
    Lock lock(_mutex);
    if (_closed) return asio::error::operation_aborted;
    asio::error_code error;
    _socket.non_blocking(true, error);
    _connected = !error;
    return error;
  }

  void ThrowUnlessConnected() const {
    if (!_connected) throw SocketError("The socket is not connected.");
  }

  Mutex _mutex;
  tcp::socket _socket{Context()};
  bool _closed OVRA_GUARDED_BY(_mutex) = false;
  std::atomic<bool> _connected = false;
};

TcpSocket::TcpSocket() : _connection(std::make_shared<Connection>()) {}

void TcpSocket::BeginConnect(std::string host, int port, ConnectCompletion completion) {
  CheckPort(port);
  EnsureIoThread();
  // A look-up cannot be cancelled. On a thread of its own, a slow one holds no later connect up.
  Thread::Start("SocketConnect",
                [connection = _connection, host = std::move(host), port, completion = std::move(completion)](
                    const std::stop_token&) { connection->ResolveAndConnect(host, port, completion); });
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
  const auto endpoints = Resolve<udp>(host, port, error);
  if (!error) _native->socket.connect(endpoints.front(), error);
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
