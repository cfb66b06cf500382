/*
 * Tries to connect to a host's addresses side by side without blocking, and keeps the first socket
 * that it finds connected. The constructor moves the last winner to the front and calls `Advance`,
 * which first settles the attempts that have finished and then begins what is due. An address goes
 * from `_waiting` through `Begin`, where it may win or fail at once, or else into `_running` until
 * a later `Advance` settles it. The table of winners is shared between races.
 */
#include "platform/io/connect_race.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/io/name_lookup.h"

namespace Ovra::Detail {
namespace {

using Clock = std::chrono::steady_clock;

struct Winner {
  std::string address;
  Clock::time_point since;
  std::uint64_t configuration;  // The count of the name servers' changes when it won.
};

// By host and port.
using Winners = std::map<std::pair<std::string, int>, Winner>;

Synchronized<Winners>& TheWinners() {
  static auto& winners = MakeImmortal<Synchronized<Winners>>();
  return winners;
}

// A change of network drops the winners of the old one, as it drops the addresses that they were among.
std::optional<std::string> LastWinner(const std::string& host, int port, std::uint64_t configuration) {
  return TheWinners().With([&](Winners& winners) -> std::optional<std::string> {
    // Each look-up clears out the stale entries of all hosts, so whatever is found below is still
    // valid.
    std::erase_if(winners, [&](const auto& winner) {
      return Clock::now() - winner.second.since > ConnectRace::WinnerLifetime ||
             winner.second.configuration != configuration;
    });
    const auto winner = winners.find({host, port});
    if (winner == winners.end()) return std::nullopt;
    return winner->second.address;
  });
}

}  // namespace

ConnectRace::ConnectRace(std::string host, std::vector<std::string> addresses, int port)
    : _host(std::move(host)),
      _port(port),
      _configuration(NameLookUp::ConfigurationChanges()),
      _nextAttempt(Clock::now()) {
  if (const auto winner = LastWinner(_host, _port, _configuration)) {
    const auto known = std::ranges::find(addresses, *winner);
    // The others keep their order: with c as the winner, a, b, c becomes c, a, b. A winner that is
    // no longer among the addresses is ignored.
    if (known != addresses.end()) std::rotate(addresses.begin(), known, known + 1);
  }
  _waiting.assign(addresses.begin(), addresses.end());
  Advance();
}

ConnectRace::~ConnectRace() {
  for (const Attempt& attempt : _running) close(attempt.socket);
  // A socket that was taken has left -1 here, so it stays open for its new owner.
  if (_connected >= 0) close(_connected);
}

void ConnectRace::Advance() {
  std::vector<pollfd> polled;
  for (const Attempt& attempt : _running) polled.push_back({.fd = attempt.socket, .events = POLLOUT});
  // With a timeout of zero this only asks for the present state and returns at once.
  poll(polled.data(), polled.size(), 0);
  // Goes backwards, because erasing an entry shifts only those after it, which are done:
  // `polled[i]` and `_running[i]` stay the same attempt.
  for (std::size_t i = polled.size(); i-- > 0;) {
    if (!polled[i].revents) continue;
    int error = 0;
    socklen_t size = sizeof error;
    // A socket becomes writable when its connect fails as well as when it succeeds; only this
    // error tells which.
    if (getsockopt(polled[i].fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error == 0) return Win(_running[i]);
    _failure = std::strerror(error);
    close(polled[i].fd);
    _running.erase(_running.begin() + static_cast<std::ptrdiff_t>(i));
    _nextAttempt = Clock::now();  // A failure hands its turn over at once.
  }
  // One attempt at a time: however many have failed, the next has the delay to itself. An attempt that cannot even
  // begin hands over too.
  while (_connected < 0 && !_waiting.empty() && Clock::now() >= _nextAttempt) {
    const std::string address = std::move(_waiting.front());
    _waiting.pop_front();
    Begin(address);
  }
}

std::vector<int> ConnectRace::Sockets() const {
  std::vector<int> sockets;
  for (const Attempt& attempt : _running) sockets.push_back(attempt.socket);
  return sockets;
}

std::optional<Clock::time_point> ConnectRace::NextAttempt() const {
  // With no time to wait for, the driver has only the sockets to watch, if any are left.
  if (IsOver() || _waiting.empty()) return std::nullopt;
  return _nextAttempt;
}

void ConnectRace::Begin(const std::string& address) {
  sockaddr_storage storage{};
  auto& ipv4 = reinterpret_cast<sockaddr_in&>(storage);
  auto& ipv6 = reinterpret_cast<sockaddr_in6&>(storage);
  socklen_t size = 0;
  // The text itself decides the family: what does not parse as IPv4 is tried as IPv6.
  if (inet_pton(AF_INET, address.c_str(), &ipv4.sin_addr) == 1) {
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(_port);
    size = sizeof ipv4;
  } else if (inet_pton(AF_INET6, address.c_str(), &ipv6.sin6_addr) == 1) {
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = htons(_port);
    size = sizeof ipv6;
  } else {
    _failure = "The address is not valid.";
    return;
  }
  const Attempt attempt{socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0), address};
  if (attempt.socket < 0) {
    _failure = std::strerror(errno);
    return;
  }
  if (connect(attempt.socket, reinterpret_cast<const sockaddr*>(&storage), size) == 0) return Win(attempt);
  // This error means that the connect goes on in the background, and `Advance` learns its outcome.
  // After any other, the socket is in no list yet, so it must be closed here.
  if (errno != EINPROGRESS) {
    _failure = std::strerror(errno);
    close(attempt.socket);
    return;
  }
  _running.push_back(attempt);
  // Only an attempt under way puts off the next: begun at 1000 ms, it holds the others back until
  // 1250 ms. The failures above leave the time as it was, so the loop in `Advance` goes straight
  // on to the next address.
  _nextAttempt = Clock::now() + AttemptDelay;
}

void ConnectRace::Win(const Attempt& attempt) {
  _connected = attempt.socket;
  _connectedAddress = attempt.address;
  TheWinners().With([&](Winners& winners) {
    // Stored with the count from the start of the race, so that if the name servers changed
    // meanwhile, the next look-up drops this entry.
    winners.insert_or_assign({_host, _port}, Winner{_connectedAddress, Clock::now(), _configuration});
  });
  for (const Attempt& other : _running) {
    if (other.socket != attempt.socket) close(other.socket);
  }
  // `attempt` may be an element of this vector, so it must not be used after this.
  _running.clear();
  // Without this, `Advance` could begin another attempt once the caller has taken the socket and
  // `_connected` is -1 again.
  _waiting.clear();
}

}  // namespace Ovra::Detail
