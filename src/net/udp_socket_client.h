#pragma once

#include <memory>
#include <string>

#include "platform/async/event.h"
#include "platform/base/bytes.h"

namespace Assets::AOTScript {

// A UDP endpoint that talks to one peer and hears nobody else. It throws nothing and logs nothing: its messages go to
// the three log events. Any thread, its own handlers included. A handler may also destroy it.
class UdpSocketClient final {
  class Endpoint;
  const std::shared_ptr<Endpoint> _endpoint;

 public:
  // The type and payload of each datagram, one at a time and in order of arrival, on the receive thread.
  Ovra::Event<int, const Ovra::Bytes&>& OnReceivePackage;

  // On the thread that has something to say.
  Ovra::Event<const std::string&>& OnLog;
  Ovra::Event<const std::string&>& OnLogWarning;
  Ovra::Event<const std::string&>& OnLogError;

  UdpSocketClient();
  UdpSocketClient(const UdpSocketClient&) = delete;
  UdpSocketClient& operator=(const UdpSocketClient&) = delete;
  ~UdpSocketClient() { Dispose(); }

  bool IsConnected() const;

  // Empty and 0 while closed.
  std::string RemoteHost() const;
  int RemotePort() const;

  // Closes first, and blocks while it resolves `host`, for 5 seconds at most. A disposed client stays closed.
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
  // Each call that raises events holds a share of its own, since a handler may destroy the client.
  std::shared_ptr<Endpoint> Share() const { return _endpoint; }
};

}  // namespace Assets::AOTScript
