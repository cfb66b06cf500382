/*
 * Plays the remote side of a connection over real loopback sockets. Frame lays a message out as
 * bytes, and Peer sends and parses them, so a test can also send a header that lies about its
 * length. A Peer owns its descriptor: a move hands it over, and Close or the destructor releases
 * it. The counting functions at the end read /proc, which ties them to Linux.
 */
#include "support/test_peer.h"

#include <netinet/tcp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/format.h"
#include "support/loopback.h"

namespace Ovra::Testing {
namespace {

constexpr int Flag = 0x5A3C;

// XOR undoes itself, so the same call scrambles and restores. Only the low byte of `code` takes
// part, and the key starts over with each call, so header and payload must be passed separately.
std::string Scramble(std::string bytes, int code) {
  char* const data = bytes.data();
  for (std::size_t i = 0, size = bytes.size(); i < size; ++i) data[i] ^= static_cast<char>(code ^ "ovra"[i % 4]);
  return bytes;
}

}  // namespace

std::string Frame::Wire(std::optional<std::uint32_t> length) const {
  const int size = static_cast<int>(length.value_or(payload.size()));
  std::string header;
  // Before scrambling, the flag goes low byte first, 3C 5A, and the other fields high byte first:
  // a payload of 300 bytes gives the size 00 00 01 2C. ReadFrame relies on these offsets.
  for (const int byte : {Flag, Flag >> 8, id >> 8, id, size >> 24, size >> 16, size >> 8, size, code >> 8, code}) {
    header += static_cast<char>(byte);
  }
  return Scramble(header, Flag) + Scramble(payload, code);
}

Peer::Peer(int descriptor) : _descriptor(Checked(descriptor)) {
  const timeval patience{.tv_sec = 60};
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    Checked(setsockopt(_descriptor, SOL_SOCKET, option, &patience, sizeof(patience)));
  }
}

Peer Peer::Tcp() { return Peer(BindToLoopback(SOCK_STREAM)); }

Peer Peer::Udp() { return Peer(BindToLoopback(SOCK_DGRAM)); }

std::pair<Peer, Peer> Peer::Dead(int port, int host) {
  Peer listener(socket(AF_INET, SOCK_STREAM, 0));
  LoopbackAddress address(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + host);
  Checked(bind(listener._descriptor, address.Raw(), address.size));
  Checked(listen(listener._descriptor, 0));
  // Once its queue is full, the system drops the next SYN, and the one after it.
  Peer filler(socket(AF_INET, SOCK_STREAM, 0));
  Checked(connect(filler._descriptor, address.Raw(), address.size));
  // The caller must keep the listener open: once it is closed, an attempt is refused at once
  // instead of going unanswered.
  return {std::move(listener), std::move(filler)};
}

int Peer::Port() const { return PortOf(_descriptor); }

int Peer::RemotePort() const {
  LoopbackAddress address;
  Checked(getpeername(_descriptor, address.Raw(), &address.size));
  return ntohs(address.sin_port);
}

void Peer::Listen() const { Checked(listen(_descriptor, SOMAXCONN)); }

Peer Peer::Accept() const {
  Peer peer(accept(_descriptor, nullptr, nullptr));
  const int on = 1;
  Checked(setsockopt(peer._descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)));
  return peer;
}

void Peer::StopListening() const { Checked(shutdown(_descriptor, SHUT_RD)); }

void Peer::Write(std::string_view bytes) const {
  while (!bytes.empty()) bytes.remove_prefix(Checked(send(_descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL)));
}

std::string Peer::Read(std::size_t count) const {
  std::string bytes(count, '\0');
  if (count > 0 && Checked(recv(_descriptor, bytes.data(), count, MSG_WAITALL)) < std::ssize(bytes)) {
    throw std::runtime_error("The stream ended early.");
  }
  return bytes;
}

Frame Peer::ReadFrame() const {
  const std::string header = Scramble(Read(10), Flag);
  const auto pair = [&](int at) { return std::uint8_t(header[at]) << 8 | std::uint8_t(header[at + 1]); };
  return {.id = pair(2), .payload = Scramble(Read(pair(4) << 16 | pair(6)), pair(8)), .code = pair(8)};
}

// Reads one byte at a time, so that what follows `end` stays in the socket for the next read.
std::string Peer::ReadUntil(std::string_view end) const {
  std::string bytes;
  while (!bytes.ends_with(end)) bytes += Read(1);
  return bytes;
}

void Peer::AwaitEnd() const {
  char buffer[4096];
  while (Checked(recv(_descriptor, buffer, sizeof(buffer), 0)) > 0) continue;
}

void Peer::EndWriting() const { Checked(shutdown(_descriptor, SHUT_WR)); }

void Peer::Close() {
  if (_descriptor >= 0) close(std::exchange(_descriptor, -1));
}

void Peer::Reset() {
  // With a zero linger time, closing a connection sends a reset instead of the orderly end.
  const linger abort{.l_onoff = 1, .l_linger = 0};
  Checked(setsockopt(_descriptor, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)));
  Close();
}

std::pair<std::string, int> Peer::ReadDatagram() const {
  std::string bytes(2048, '\0');
  LoopbackAddress sender;
  bytes.resize(Checked(recvfrom(_descriptor, bytes.data(), bytes.size(), 0, sender.Raw(), &sender.size)));
  return {bytes, ntohs(sender.sin_port)};
}

void Peer::WriteDatagram(std::string_view bytes, int port) const {
  LoopbackAddress address(port);
  Checked(sendto(_descriptor, bytes.data(), bytes.size(), 0, address.Raw(), address.size));
}

// The iterator's own descriptor is counted too, so compare one count with another.
int CountDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

int CountUnansweredConnects(int port) {
  std::ifstream table("/proc/self/net/tcp");
  const std::string dead = Format("0200007F:{:04X}", port);
  int count = 0;
  std::string line;
  for (std::getline(table, line); std::getline(table, line);) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    count += remote == dead && state == "02";  // SYN_SENT
  }
  return count;
}

int CountThreads(std::string_view namePrefix) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    // Linux cuts thread names to 15 characters, so a longer prefix matches nothing.
    std::getline(std::ifstream(task.path() / "comm"), name);
    count += name.starts_with(namePrefix);
  }
  return count;
}

}  // namespace Ovra::Testing
