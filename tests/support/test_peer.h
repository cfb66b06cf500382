#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The other end of the wire, on loopback. It shares no code with the client, and expects the default flag and key.
namespace Ovra::Testing {

struct Frame {
  int id = 0;
  std::string payload{};
  int code = 0;

  // `length` is what the header claims.
  std::string Wire(std::optional<std::uint32_t> length = std::nullopt) const;

  bool operator==(const Frame&) const = default;
};

// A blocking socket. A call that fails, or waits for too long, throws.
class Peer {
 public:
  static Peer Tcp();  // Bound, and refusing connections until `Listen`.
  static Peer Udp();

  // At 127.0.0.`host` and `port`, lets every connection attempt go unanswered, as a host that is gone does.
  static std::pair<Peer, Peer> Dead(int port, int host = 2);

  Peer(Peer&& other) noexcept : _descriptor(std::exchange(other._descriptor, -1)) {}
  ~Peer() { Close(); }

  int Port() const;
  int RemotePort() const;  // Of a connection.
  void Listen() const;
  Peer Accept() const;
  void StopListening() const;  // Makes an `Accept` on another thread throw.

  void Write(std::string_view bytes) const;
  Frame ReadFrame() const;

  // Up to and including `end`.
  std::string ReadUntil(std::string_view end) const;

  // Discards what arrives until the other side has closed.
  void AwaitEnd() const;

  void EndWriting() const;
  void Close();
  void Reset();

  // A datagram and its sender's port.
  std::pair<std::string, int> ReadDatagram() const;
  void WriteDatagram(std::string_view bytes, int port) const;

 private:
  explicit Peer(int descriptor);
  std::string Read(std::size_t count) const;

  int _descriptor;
};

// Of this process.
int CountDescriptors();
int CountUnansweredConnects(int port);  // To 127.0.0.2, as to `Peer::Dead`.
int CountThreads(std::string_view namePrefix);

}  // namespace Ovra::Testing
