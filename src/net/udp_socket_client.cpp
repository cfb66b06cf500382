#include "net/udp_socket_client.h"

#include <atomic>
#include <chrono>

#include "net/packet_codec.h"
#include "platform/async/main_thread.h"
#include "platform/base/format.h"
#include "platform/io/udp_socket.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

constexpr std::chrono::milliseconds StopWaitLimit(1000);

// On a receive thread, the events of its client.
thread_local const void* receivingFor = nullptr;

// A log handler that throws must not break the operation that it was told about.
void RaiseMessage(const Event<const std::string&>& event, const std::string& message) {
  event.RaiseGuarded([](const std::exception_ptr& error) { MainThread::UnobservedFailure().Raise(error); }, message);
}

std::string CurrentErrorMessage() { return MessageOf(std::current_exception()); }

}  // namespace

// One socket, from `Connect` to `Close`.
struct UdpSocketClient::Connection {
  Connection(const std::string& host, int port) : host(host), port(port), socket(host, port) {}

  const std::string host;
  const int port;
  UdpSocket socket;
  std::atomic<bool> _isReceiving = false;
};

void UdpSocketClient::Events::Log(const std::string& message) const { RaiseMessage(OnLog, message); }

void UdpSocketClient::Events::LogWarning(const std::string& message) const { RaiseMessage(OnLogWarning, message); }

void UdpSocketClient::Events::LogError(const std::string& message) const { RaiseMessage(OnLogError, message); }

std::string UdpSocketClient::RemoteHost() const {
  const auto connection = OpenConnection();
  return connection ? connection->host : "";
}

int UdpSocketClient::RemotePort() const {
  const auto connection = OpenConnection();
  return connection ? connection->port : 0;
}

void UdpSocketClient::Connect(const std::string& host, int port) {
  Close();
  if (port <= 0 || host.empty()) {
    return _events->LogError(Format("[UdpSocket] 无效的连接参数: host={0}, port={1}", host, port));
  }
  try {
    if (TryAdopt(std::make_shared<Connection>(host, port))) {
      _events->Log(Format("[UdpSocket] 已连接到 {0}:{1}", host, port));
    }
  } catch (...) {
    _events->LogError("[UdpSocket] 连接失败: " + CurrentErrorMessage());
    Close();
  }
}

void UdpSocketClient::BeginReceive() {
  const auto connection = OpenConnection();
  if (!connection) return _events->LogWarning("[UdpSocket] 无法启动接收：未连接或已释放。");
  if (connection->_isReceiving.exchange(true)) return;
  try {
    if (TryStartReceiveThread(connection)) _events->Log("[UdpSocket] 后台接收线程已启动。");
  } catch (...) {
    connection->_isReceiving = false;
    _events->LogWarning("[UdpSocket] 接收异常: " + CurrentErrorMessage());
  }
}

bool UdpSocketClient::Send(ByteView frame) {
  const auto connection = OpenConnection();
  if (!connection || frame.empty()) {
    _events->LogWarning(connection ? "[UdpSocket] 无法发送：帧数据为空。" : "[UdpSocket] 无法发送：未连接或已释放。");
    return false;
  }
  try {
    if (const std::size_t sent = connection->socket.Send(frame); sent < frame.size()) {
      _events->LogWarning(Format("[UdpSocket] 发送字节数与预期不一致: sent={0}, expected={1}", sent, frame.size()));
    }
    return true;
  } catch (...) {
    _events->LogError("[UdpSocket] 发送失败: " + CurrentErrorMessage());
    return false;
  }
}

void UdpSocketClient::Close() {
  StopReceiveLoop();
  _events->Log("[UdpSocket] 已关闭。");
}

void UdpSocketClient::Dispose() {
  {
    Lock lock(_mutex);
    if (std::exchange(_disposed, true)) return;
  }
  Close();
  OnReceivePackage.Clear();
  OnLog.Clear();
  OnLogWarning.Clear();
  OnLogError.Clear();
}

std::shared_ptr<UdpSocketClient::Connection> UdpSocketClient::OpenConnection() const {
  Lock lock(_mutex);
  return _disposed ? nullptr : _udpClient;
}

// False if the client is disposed, or another thread has connected it in the meantime.
bool UdpSocketClient::TryAdopt(const std::shared_ptr<Connection>& connection) {
  Lock lock(_mutex);
  if (_disposed || _udpClient) return false;
  _udpClient = connection;
  return true;
}

// False if another thread has closed `connection` in the meantime.
bool UdpSocketClient::TryStartReceiveThread(const std::shared_ptr<Connection>& connection) {
  Lock lock(_mutex);
  if (_udpClient != connection) return false;
  _receiveThread = Thread::Start(
      "UdpSocketReceive", [events = _events, connection, previous = _receiveThread](const std::stop_token& stop) {
        // A handler that reconnects is still running on the previous thread, and handlers run one at a time.
        if (previous) previous->WaitForEnd();
        receivingFor = events.get();
        ReceiveLoop(*events, *connection, stop);
      });
  _stopDeadline.reset();
  return true;
}

void UdpSocketClient::ReceiveLoop(const Events& events, Connection& connection, const std::stop_token& stop) {
  // Quitting stops the thread of a client that nobody closed.
  const std::stop_callback onStop(stop, [&] { CloseSocket(events, connection); });
  std::string failure;
  try {
    Bytes buffer(UdpSocket::MaxDatagramSize);
    while (const auto size = connection.socket.Receive(buffer)) {
      if (*size > 0) Deliver(events, ByteView(buffer).first(*size));
    }
  } catch (const SocketError& error) {
    failure = Format("[UdpSocket] 接收 Socket 异常: {}", error.what());
  } catch (...) {
    failure = "[UdpSocket] 接收异常: " + CurrentErrorMessage();
  }
  connection._isReceiving = false;  // Before the warning, so that whoever hears it can begin again.
  if (!failure.empty() && !stop.stop_requested()) events.LogWarning(failure);
}

void UdpSocketClient::Deliver(const Events& events, ByteView datagram) {
  try {
    if (const auto packet = PacketCodec::Decode(datagram)) {
      events.OnReceivePackage.Raise(packet->Type, packet->Payload);
    } else {
      events.LogWarning(Format("[UdpSocket] 解码失败，丢弃 {0} 字节数据报。", datagram.size()));
    }
  } catch (...) {
    events.LogWarning("[UdpSocket] 解码异常: " + CurrentErrorMessage());
  }
}

// Also takes the connection away and closes it, since that is what releases a blocked receive.
void UdpSocketClient::StopReceiveLoop() {
  std::shared_ptr<Connection> connection;
  std::optional<Thread> receiveThread;
  auto deadline = std::chrono::steady_clock::now() + StopWaitLimit;
  {
    Lock lock(_mutex);
    connection = std::move(_udpClient);
    receiveThread = _receiveThread;
    deadline = _stopDeadline.value_or(deadline);  // One stuck handler costs one wait, however often this is called.
    _stopDeadline = deadline;
  }
  if (receiveThread) receiveThread->RequestStop();
  if (connection) CloseSocket(*_events, *connection);
  if (receiveThread && receivingFor != _events.get()) receiveThread->WaitForEnd(deadline);
}

void UdpSocketClient::CloseSocket(const Events& events, Connection& connection) {
  try {
    connection.socket.Close();
  } catch (...) {
    events.LogWarning("[UdpSocket] 关闭 UdpClient 时异常: " + CurrentErrorMessage());
  }
}

}  // namespace Assets::AOTScript
