#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Ovra::Detail {

// Connects to whichever of a host's addresses answers first, as RFC 8305 advises: each attempt has `AttemptDelay` to
// itself before the next address is tried beside it, and one that fails hands its turn over at once. The address that
// connected last to a host and port goes first for `WinnerLifetime`, or until the name servers change, so that a live
// one connects at once and one that has gone away costs only the delay. For the web thread and the TCP sockets alike.
// One thread at a time.
//
// It never blocks and has no thread: its driver waits, in a loop of its own, until one of `Sockets` can be written or
// `NextAttempt` has come, and then calls `Advance`. Only the race's own sockets and clock decide what happens there,
// so a wake-up that comes late, early, twice or for no reason begins no attempt that is not due.
class ConnectRace {
 public:
  static constexpr std::chrono::milliseconds AttemptDelay{250};
  static constexpr std::chrono::seconds WinnerLifetime{60};  // As long as the look-up's answer.

  // Numeric addresses of `host`, IPv4 or IPv6, best first. Begins the first attempt.
  ConnectRace(std::string host, std::vector<std::string> addresses, int port);
  ConnectRace(const ConnectRace&) = delete;
  ConnectRace& operator=(const ConnectRace&) = delete;
  ~ConnectRace();  // Closes every socket that it still owns.

  // Takes what the attempts have come to, and begins the one that is due, if any.
  void Advance();

  // Whether one has connected, or all have failed.
  bool IsOver() const { return !_connectedAddress.empty() || (_running.empty() && _waiting.empty()); }

  // The connected socket, non-blocking, or -1. Taking it makes the caller its owner.
  int Connected() const { return _connected; }
  int TakeConnected() { return std::exchange(_connected, -1); }
  const std::string& ConnectedAddress() const { return _connectedAddress; }

  // Why the last attempt that failed did.
  const std::string& Failure() const { return _failure; }

  // The sockets to watch until they can be written, and when the next attempt is due.
  std::vector<int> Sockets() const;
  std::optional<std::chrono::steady_clock::time_point> NextAttempt() const;

 private:
  struct Attempt {
    int socket;
    std::string address;
  };

  void Begin(const std::string& address);
  void Win(const Attempt& attempt);

  const std::string _host;
  const int _port;
  const std::uint64_t _configuration;  // The count of the name servers' changes when it began.
  std::deque<std::string> _waiting;
  std::vector<Attempt> _running;
  std::chrono::steady_clock::time_point _nextAttempt;
  int _connected = -1;
  std::string _connectedAddress;
  std::string _failure;
};

}  // namespace Ovra::Detail
