#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Ovra::Detail {

// Connects to whichever of a host's addresses answers first, as RFC 8305 advises: each attempt has `AttemptDelay` to
// itself before the next address is tried beside it, and one that fails hands over at once. For the web thread, which
// drives it without ever blocking. One thread.
class ConnectRace {
 public:
  static constexpr std::chrono::milliseconds AttemptDelay{250};

  // Numeric addresses, IPv4 or IPv6, in the order to try them.
  ConnectRace(std::vector<std::string> addresses, int port);
  ConnectRace(const ConnectRace&) = delete;
  ConnectRace& operator=(const ConnectRace&) = delete;
  ~ConnectRace();

  // Takes what the attempts have come to, and begins those that are due.
  void Advance();

  // Whether one has connected, or all have failed.
  bool IsOver() const { return !_connectedAddress.empty() || (_running.empty() && _waiting.empty()); }

  // The connected socket, or -1. Taking it makes the caller its owner.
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

  const int _port;
  std::deque<std::string> _waiting;
  std::vector<Attempt> _running;
  std::chrono::steady_clock::time_point _nextAttempt;
  int _connected = -1;
  std::string _connectedAddress;
  std::string _failure;
};

}  // namespace Ovra::Detail
