#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/base/bytes.h"
#include "platform/io/socket_error.h"

namespace Ovra {

// One outgoing IPv4 TCP connection. Any thread; only `WaitUntilReadable` blocks.
//
// A completion runs exactly once, on an I/O thread and never inside the call that started it. Its error is null on
// success. Failures are SocketErrors, and never signals. Close every socket before quitting joins the threads.
class TcpSocket {
 public:
  using ConnectCompletion = std::function<void(const std::exception_ptr& error)>;
  using SendCompletion = std::function<void(const std::exception_ptr& error, std::size_t sent)>;

  TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket() { Close(); }

  // Looks `host` up unless it is an address, and connects to whichever of its IPv4 addresses answers first, as web
  // requests do: each attempt has a quarter of a second to itself before the next begins beside it. Once per socket.
  // Throws ArgumentOutOfRangeError for a number that is no port.
  void BeginConnect(std::string host, int port, ConnectCompletion completion);

  // From a successful connect until `Close`.
  bool IsConnected() const;

  // Sends as many bytes as the system takes at once, which may be none.
  std::size_t TrySend(ByteView bytes);

  // Sends a first part of `bytes` as soon as the system takes any. One at a time.
  void BeginSend(SharedBytes bytes, SendCompletion completion);

  // The number of bytes read: 0 at the end of the stream, none if nothing has arrived. One thread at a time.
  std::optional<std::size_t> TryReceive(std::span<std::uint8_t> buffer);

  // Blocks until `TryReceive` may have something to say.
  void WaitUntilReadable();

  // Shuts both directions down and fails all operations, pending and later ones. The descriptor itself is freed with
  // its last user, so that no thread can find its number reused.
  void Close() noexcept;

 private:
  class Connection;

  const std::shared_ptr<Connection> _connection;
};

}  // namespace Ovra
