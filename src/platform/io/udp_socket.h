#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/base/bytes.h"
#include "platform/io/socket_error.h"

namespace Ovra {

// An IPv4 UDP socket that sends to one peer and hears nobody else. Failures are SocketErrors. Any thread.
class UdpSocket {
 public:
  static constexpr std::size_t MaxDatagramSize = 65'507;

  // The longest that the constructor waits for the address of a name.
  static constexpr std::chrono::seconds LookUpLimit{5};

  // Blocks while it looks `host` up, for no longer than `LookUpLimit`, and less if quitting ends the look-up. Throws
  // ArgumentOutOfRangeError for a number that is no port.
  UdpSocket(const std::string& host, int port);
  ~UdpSocket();

  // The number of bytes sent.
  std::size_t Send(ByteView datagram);

  // Blocks for the next datagram and gives its size. None once the socket is closed.
  std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer);

  // Releases a blocked `Receive`. Later calls do nothing. The descriptor itself is freed with this object, so that no
  // thread can find its number reused.
  void Close();

 private:
  struct Native;

  const std::unique_ptr<Native> _native;
};

}  // namespace Ovra
