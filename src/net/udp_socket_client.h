#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/async/event.h"
#include "platform/base/bytes.h"
#include "platform/base/mutex.h"
#include "platform/io/thread.h"

namespace Assets::AOTScript {

// A UDP endpoint that talks to one peer and hears nobody else. It throws nothing and logs nothing: its messages go to
// the three log events. Any thread, its own handlers included.
class UdpSocketClient final {
  // Shared with the receive thread, which may outlast the client.
  struct Events {
    Ovra::Event<int, const Ovra::Bytes&> OnReceivePackage;
    Ovra::Event<const std::string&> OnLog;
    Ovra::Event<const std::string&> OnLogWarning;
    Ovra::Event<const std::string&> OnLogError;

    void Log(const std::string& message) const;
    void LogWarning(const std::string& message) const;
    void LogError(const std::string& message) const;
  };
  const std::shared_ptr<Events> _events = std::make_shared<Events>();

 public:
  // The type and payload of each datagram, one at a time and in order of arrival, on the receive thread.
  Ovra::Event<int, const Ovra::Bytes&>& OnReceivePackage = _events->OnReceivePackage;

  // On the thread that has something to say.
  Ovra::Event<const std::string&>& OnLog = _events->OnLog;
  Ovra::Event<const std::string&>& OnLogWarning = _events->OnLogWarning;
  Ovra::Event<const std::string&>& OnLogError = _events->OnLogError;

  UdpSocketClient() = default;
  ~UdpSocketClient() { Dispose(); }

  bool IsConnected() const { return OpenConnection() != nullptr; }

  // Empty and 0 while closed.
  std::string RemoteHost() const;
  int RemotePort() const;

  // Closes first, and blocks while it resolves `host`. A disposed client stays closed.
  void Connect(const std::string& host, int port);

  // Starts the receive thread, unless it runs. It runs until `Close`, quitting or a socket error.
  void BeginReceive();

  // Sends a datagram that `PacketCodec::Encode` built. Answers whether the socket took it.
  bool Send(Ovra::ByteView frame);

  // Waits up to a second for a handler that is running, unless called from one.
  void Close();

  // Closes for good and drops all subscribers.
  void Dispose();

 private:
  struct Connection;

  static void ReceiveLoop(const Events& events, Connection& connection, const std::stop_token& stop);
  static void Deliver(const Events& events, Ovra::ByteView datagram);
  static void CloseSocket(const Events& events, Connection& connection);

  std::shared_ptr<Connection> OpenConnection() const;
  bool TryAdopt(const std::shared_ptr<Connection>& connection);
  bool TryStartReceiveThread(const std::shared_ptr<Connection>& connection);
  void StopReceiveLoop();

  mutable Ovra::Mutex _mutex;
  std::shared_ptr<Connection> _udpClient OVRA_GUARDED_BY(_mutex);
  std::optional<Ovra::Thread> _receiveThread OVRA_GUARDED_BY(_mutex);  // The latest, which may have ended.
  std::optional<std::chrono::steady_clock::time_point> _stopDeadline OVRA_GUARDED_BY(_mutex);
  bool _disposed OVRA_GUARDED_BY(_mutex) = false;
};

}  // namespace Assets::AOTScript
