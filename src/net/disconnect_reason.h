#pragma once

namespace Assets::AOTScript {

// What `SOCKET::ServerDisconnect` is called with. The first reason of a connection wins.
struct DisconnectReason {
  DisconnectReason() = delete;

  static constexpr int CallbackFailed = 1;  // The connect callback threw, or the receive thread did not start.
  static constexpr int ReceiveFailed = 2;
  static constexpr int SendFailed = 3;   // Also when a limit of the send queue is exceeded.
  static constexpr int ParseFailed = 5;  // The server announced a payload that is too long.
  static constexpr int RemoteClosed = 6;
};

}  // namespace Assets::AOTScript
