#include "net/udp_socket_client.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <stop_token>

#include "net/packet_codec.h"
#include "platform/async/main_thread.h"
#include "platform/base/format.h"
#include "platform/base/mutex.h"
#include "platform/io/thread.h"
#include "platform/io/udp_socket.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

constexpr std::chrono::milliseconds StopWaitLimit(1000);

// On a receive thread, the endpoint that it serves.
thread_local const void* receivingFor = nullptr;

// A log handler that throws must not break the operation that it was told about.
void RaiseMessage(const Event<const std::string&>& event, const std::string& message) {
  event.RaiseGuarded([](const std::exception_ptr& error) { MainThread::UnobservedFailure().Raise(error); }, message);
}

std::string CurrentErrorMessage() { return MessageOf(std::current_exception()); }

// One socket, from `Connect` to `Close`.
struct Connection {
  Connection(const std::string& host, int port) : host(host), port(port), socket(host, port) {}

  const std::string host;
  const int port;
  UdpSocket socket;
  std::atomic<bool> _isReceiving = false;
};

}  // namespace

// All that a client is. The receive thread and the calls in progress share it, and may outlast the client.
class UdpSocketClient::Endpoint : public std::enable_shared_from_this<Endpoint> {
 public:
  Event<int, const Bytes&> OnReceivePackage;
  Event<const std::string&> OnLog;
  Event<const std::string&> OnLogWarning;
  Event<const std::string&> OnLogError;

  std::shared_ptr<Connection> OpenConnection() const;
  void Connect(const std::string& host, int port);
  void BeginReceive();
  bool Send(ByteView frame) const;
  void Close();
  void Dispose();

 private:
  void Log(const std::string& message) const { RaiseMessage(OnLog, message); }
  void LogWarning(const std::string& message) const { RaiseMessage(OnLogWarning, message); }
  void LogError(const std::string& message) const { RaiseMessage(OnLogError, message); }

  bool TryAdopt(const std::shared_ptr<Connection>& connection);
  bool TryStartReceiveThread(const std::shared_ptr<Connection>& connection);
  void ReceiveLoop(Connection& connection, const std::stop_token& stop) const;
  void Deliver(ByteView datagram) const;
  void StopReceiveLoop();
  void CloseSocket(Connection& connection) const;

  mutable Mutex _mutex;
  std::shared_ptr<Connection> _udpClient OVRA_GUARDED_BY(_mutex);
  std::optional<Thread> _receiveThread OVRA_GUARDED_BY(_mutex);  // The latest, which may have ended.
  std::optional<std::chrono::steady_clock::time_point> _stopDeadline OVRA_GUARDED_BY(_mutex);
  bool _disposed OVRA_GUARDED_BY(_mutex) = false;
};

UdpSocketClient::UdpSocketClient()
    : _endpoint(std::make_shared<Endpoint>()),
      OnReceivePackage(_endpoint->OnReceivePackage),
      OnLog(_endpoint->OnLog),
      OnLogWarning(_endpoint->OnLogWarning),
      OnLogError(_endpoint->OnLogError) {}

bool UdpSocketClient::IsConnected() const { return _endpoint->OpenConnection() != nullptr; }

std::string UdpSocketClient::RemoteHost() const {
  const auto connection = _endpoint->OpenConnection();
  return connection ? connection->host : "";
}

int UdpSocketClient::RemotePort() const {
  const auto connection = _endpoint->OpenConnection();
  return connection ? connection->port : 0;
}

// The host is copied, since it may die with the client's owner.
void UdpSocketClient::Connect(const std::string& host, int port) { Share()->Connect(std::string(host), port); }
void UdpSocketClient::BeginReceive() { Share()->BeginReceive(); }
bool UdpSocketClient::Send(ByteView frame) { return Share()->Send(frame); }
void UdpSocketClient::Close() { Share()->Close(); }
void UdpSocketClient::Dispose() { Share()->Dispose(); }

void UdpSocketClient::Endpoint::Connect(const std::string& host, int port) {
  Close();
  if (port <= 0 || host.empty()) {
    return LogError(Format("[UdpSocket] 无效的连接参数: host={0}, port={1}", host, port));
  }
  try {
    if (TryAdopt(std::make_shared<Connection>(host, port))) {
      Log(Format("[UdpSocket] 已连接到 {0}:{1}", host, port));
    }
  } catch (...) {
    LogError("[UdpSocket] 连接失败: " + CurrentErrorMessage());
    Close();
  }
}

void UdpSocketClient::Endpoint::BeginReceive() {
  const auto connection = OpenConnection();
  if (!connection) return LogWarning("[UdpSocket] 无法启动接收：未连接或已释放。");
  if (connection->_isReceiving.exchange(true)) return;
  try {
    if (TryStartReceiveThread(connection)) Log("[UdpSocket] 后台接收线程已启动。");
  } catch (...) {
    connection->_isReceiving = false;
    LogWarning("[UdpSocket] 接收异常: " + CurrentErrorMessage());
  }
}

bool UdpSocketClient::Endpoint::Send(ByteView frame) const {
  const auto connection = OpenConnection();
  if (!connection || frame.empty()) {
    LogWarning(connection ? "[UdpSocket] 无法发送：帧数据为空。" : "[UdpSocket] 无法发送：未连接或已释放。");
    return false;
  }
  try {
    if (const std::size_t sent = connection->socket.Send(frame); sent < frame.size()) {
      LogWarning(Format("[UdpSocket] 发送字节数与预期不一致: sent={0}, expected={1}", sent, frame.size()));
    }
    return true;
  } catch (...) {
    LogError("[UdpSocket] 发送失败: " + CurrentErrorMessage());
    return false;
  }
}

void UdpSocketClient::Endpoint::Close() {
  StopReceiveLoop();
  Log("[UdpSocket] 已关闭。");
}

void UdpSocketClient::Endpoint::Dispose() {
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

std::shared_ptr<Connection> UdpSocketClient::Endpoint::OpenConnection() const {
  Lock lock(_mutex);
  return _disposed ? nullptr : _udpClient;
}

// False if the client is disposed, or another thread has connected it in the meantime.
bool UdpSocketClient::Endpoint::TryAdopt(const std::shared_ptr<Connection>& connection) {
  Lock lock(_mutex);
  if (_disposed || _udpClient) return false;
  _udpClient = connection;
  return true;
}

// False if another thread has closed `connection` in the meantime.
bool UdpSocketClient::Endpoint::TryStartReceiveThread(const std::shared_ptr<Connection>& connection) {
  Lock lock(_mutex);
  if (_udpClient != connection) return false;
  _receiveThread = Thread::Start("UdpSocketReceive", [self = shared_from_this(), connection,
                                                      previous = _receiveThread](const std::stop_token& stop) {
    // A handler that reconnects is still running on the previous thread, and handlers run one at a time.
    if (previous) previous->WaitForEnd();
    receivingFor = self.get();
    self->ReceiveLoop(*connection, stop);
  });
  _stopDeadline.reset();
  return true;
}

void UdpSocketClient::Endpoint::ReceiveLoop(Connection& connection, const std::stop_token& stop) const {
  // Quitting stops the thread of a client that nobody closed.
  const std::stop_callback onStop(stop, [&] { CloseSocket(connection); });
  std::string failure;
  try {
    Bytes buffer(UdpSocket::MaxDatagramSize);
    while (const auto size = connection.socket.Receive(buffer)) {
      if (*size > 0) Deliver(ByteView(buffer).first(*size));
    }
  } catch (const SocketError& error) {
    failure = Format("[UdpSocket] 接收 Socket 异常: {}", error.what());
  } catch (...) {
    failure = "[UdpSocket] 接收异常: " + CurrentErrorMessage();
  }
  connection._isReceiving = false;  // Before the warning, so that whoever hears it can begin again.
  if (!failure.empty() && !stop.stop_requested()) LogWarning(failure);
}

void UdpSocketClient::Endpoint::Deliver(ByteView datagram) const {
  try {
    if (const auto packet = PacketCodec::Decode(datagram)) {
      OnReceivePackage.Raise(packet->Type, packet->Payload);
    } else {
      LogWarning(Format("[UdpSocket] 解码失败，丢弃 {0} 字节数据报。", datagram.size()));
    }
  } catch (...) {
    LogWarning("[UdpSocket] 解码异常: " + CurrentErrorMessage());
  }
}

// Also takes the connection away and closes it, since that is what releases a blocked receive.
void UdpSocketClient::Endpoint::StopReceiveLoop() {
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
  if (connection) CloseSocket(*connection);
  if (receiveThread && receivingFor != this) receiveThread->WaitForEnd(deadline);
}

void UdpSocketClient::Endpoint::CloseSocket(Connection& connection) const {
  try {
    connection.socket.Close();
  } catch (...) {
    LogWarning("[UdpSocket] 关闭 UdpClient 时异常: " + CurrentErrorMessage());
  }
}

}  // namespace Assets::AOTScript
