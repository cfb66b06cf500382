#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/action_processor.h"
#include "net/socket.h"
#include "platform/io/tcp_socket.h"

namespace Assets::AOTScript {

// One connection attempt of `SOCKET`, from the connect to its retirement. Private to the TCP client.
//
// Its receive thread, its completions and its queued notices each keep it alive, and fall silent once it is no longer
// the active session. So nobody ever waits for them. A lock may be held while taking one to its right:
//
//   ReceiveDispatchSyncRoot or SendSyncRoot (never both)  ->  _sessionSyncRoot, the dispatcher's or the socket's lock
class SOCKET::ConnectionSession final : public std::enable_shared_from_this<ConnectionSession> {
 public:
  // The results of `send`.
  static constexpr int Queued = 0;
  static constexpr int Refused = -1;
  static constexpr int NotConnected = -2;

  // Takes the next session id, the address and the dispatcher of `client`.
  explicit ConnectionSession(SOCKET& client);

  // Main thread only.
  void Activate();
  void BeginConnect();

  int Send(std::int16_t msgID, std::optional<Ovra::ByteView> sendMsg);
  SendQueueSizes SendQueue() const;

  // Answers whether this was still the active session. Call it under no lock.
  bool CloseAndRetireSession();

  // These log `text` behind "[socket:host] ".
  void Log(std::string_view text) const;
  void LogWarning(std::string_view text) const;
  void LogError(std::string_view text) const;

  static void LogConnectFailure(std::string_view host, const std::exception_ptr& error);

 private:
  static constexpr std::string_view Tag = "Socket";

  struct PendingSend {
    Ovra::SharedBytes Buffer;
    std::size_t Offset = 0;

    Ovra::SharedBytes Unsent() const { return Buffer.Slice(Offset, Buffer.View().size() - Offset); }
  };

  enum class SendOutcome { Accepted, Superseded, ConnectionLost, LimitExceeded };

  bool IsActive() const;
  bool IsCancelled() const { return Cancellation.stop_requested(); }
  bool IsOpen() const { return !SocketClosed && Socket->IsConnected(); }
  std::string WithSessionPrefix(std::string_view text) const;
  bool TryDispatchControl(std::function<void(ConnectionSession&)> notice);

  // Connecting.
  void OnConnectCompleted();
  void OnConnectFailed(const std::exception_ptr& error);
  void NotifyConnectedOnMainThread();
  void NotifyConnectFailedOnMainThread();
  void InvokeConnectCallback(bool success);

  // Receiving.
  void StartReceiveThread();
  void ReceiveLoop();
  bool TryBeginReceiveBatch();
  bool ReceiveBatch();
  Ovra::ByteView Receive();
  bool DispatchPacket(NetPacket packet);
  void NotifyPacketOnMainThread(NetPacket packet);
  void CompleteReceiveBatch();

  // Sending.
  SendOutcome EnqueueSend(std::int16_t msgID, Ovra::ByteView payload) OVRA_EXCLUDES(SendSyncRoot);
  void BeginCurrentSend() OVRA_REQUIRES(SendSyncRoot);
  bool AdvanceCurrentSend(std::size_t sent) OVRA_REQUIRES(SendSyncRoot);
  void OnSendCompleted(const std::exception_ptr& error, std::size_t sent) OVRA_EXCLUDES(SendSyncRoot);
  void FailSending(std::string_view warning) OVRA_EXCLUDES(SendSyncRoot);
  void UpdateSendQueuePeaks() OVRA_REQUIRES(SendSyncRoot);
  void ClearPendingSends() OVRA_EXCLUDES(SendSyncRoot);

  // Disconnecting.
  void QueueDisconnectOnce(int errorCode) OVRA_EXCLUDES(SendSyncRoot, ReceiveDispatchSyncRoot);
  bool TryQueueDisconnectControlLocked() OVRA_REQUIRES(ReceiveDispatchSyncRoot);
  void NotifyDisconnectOnMainThread(int errorCode);
  void CancelAndCloseSession();
  void CloseSocket();

  // Only on the main thread, and only while this session is active: the component closes it when it is destroyed.
  SOCKET& _client;
  const std::shared_ptr<SessionSlot> _slot;

  const std::int64_t SessionId;
  const std::string Host;
  const int Port;
  const std::shared_ptr<Ovra::TcpSocket> Socket = std::make_shared<Ovra::TcpSocket>();
  const Ovra::Ref<AOTScript::ActionProcessor> ActionProcessor;
  const void* const QueueOwner = this;
  std::stop_source Cancellation;

  // Only the receive thread changes these.
  const std::shared_ptr<ReceivedBytes> ReceiveBuffer = NewReceiveBuffer();
  ParseState Parser;

  std::atomic<bool> ReadyToSend = false;
  std::atomic<bool> ReceiveStarted = false;
  std::atomic<bool> SocketClosed = false;
  std::atomic<bool> DisconnectQueued = false;

  mutable Ovra::Mutex SendSyncRoot;
  std::deque<PendingSend> PendingSends OVRA_GUARDED_BY(SendSyncRoot);
  std::int16_t SendCount OVRA_GUARDED_BY(SendSyncRoot) = 0;
  std::int64_t PendingSendBytes OVRA_GUARDED_BY(SendSyncRoot) = 0;
  int PeakPendingSendCount OVRA_GUARDED_BY(SendSyncRoot) = 0;
  std::int64_t PeakPendingSendBytes OVRA_GUARDED_BY(SendSyncRoot) = 0;
  bool SendInProgress OVRA_GUARDED_BY(SendSyncRoot) = false;

  Ovra::Mutex ReceiveDispatchSyncRoot;
  bool ReceiveBatchInProgress OVRA_GUARDED_BY(ReceiveDispatchSyncRoot) = false;
  bool DisconnectControlQueued OVRA_GUARDED_BY(ReceiveDispatchSyncRoot) = false;
  int DisconnectErrorCode OVRA_GUARDED_BY(ReceiveDispatchSyncRoot) = 0;
};

}  // namespace Assets::AOTScript
