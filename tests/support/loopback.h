#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

// Bare sockets on loopback, for the tests and the benchmarks. Whoever gets a descriptor closes it.
namespace Ovra::Testing {

// The result of a socket call, unless that failed.
auto Checked(auto result) {
  if (result < 0) throw std::system_error(errno, std::generic_category(), "loopback");
  return result;
}

struct LoopbackAddress : sockaddr_in {
  explicit LoopbackAddress(int port = 0)
      : sockaddr_in{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}} {}

  sockaddr* Raw() { return reinterpret_cast<sockaddr*>(this); }

  socklen_t size = sizeof(sockaddr_in);
};

// On a port that the system chooses.
inline int BindToLoopback(int type) {
  const int descriptor = Checked(socket(AF_INET, type, 0));
  LoopbackAddress address;
  Checked(bind(descriptor, address.Raw(), address.size));
  return descriptor;
}

// Clients queue from here on, whether or not anybody accepts them.
inline int ListenOnLoopback() {
  const int listener = BindToLoopback(SOCK_STREAM);
  Checked(listen(listener, SOMAXCONN));
  return listener;
}

inline int PortOf(int descriptor) {
  LoopbackAddress address;
  Checked(getsockname(descriptor, address.Raw(), &address.size));
  return ntohs(address.sin_port);
}

}  // namespace Ovra::Testing
