#include "net/connection_session.h"
#include "platform/base/format.h"
#include "platform/base/scope_exit.h"
#include "platform/io/thread.h"

namespace Assets::AOTScript {

using namespace Ovra;

void SOCKET::ConnectionSession::StartReceiveThread() {
  if (ReceiveStarted.exchange(true)) return;
  // Retiring the session is what stops this thread.
  Thread::Start(Format("SocketReceive-{}", SessionId),
                [self = shared_from_this()](const std::stop_token&) { self->ReceiveLoop(); });
}

void SOCKET::ConnectionSession::ReceiveLoop() {
  while (TryBeginReceiveBatch()) {
    const ScopeExit complete([this] { CompleteReceiveBatch(); });
    if (!ReceiveBatch()) return;
  }
}

bool SOCKET::ConnectionSession::TryBeginReceiveBatch() {
  Lock lock(ReceiveDispatchSyncRoot);
  ReceiveBatchInProgress = !IsCancelled() && IsActive() && !DisconnectQueued && !DisconnectControlQueued;
  return ReceiveBatchInProgress;
}

// Receives once and hands over the packets that this completes. Answers whether the loop goes on.
bool SOCKET::ConnectionSession::ReceiveBatch() {
  ByteView bytes;
  try {
    bytes = Receive();
  } catch (...) {
    if (IsCancelled() || !IsActive()) return false;
    LogWarning("receive fail - " + MessageOf(std::current_exception()));
    QueueDisconnectOnce(DisconnectReason::ReceiveFailed);
    return false;
  }

  if (IsActive()) _slot->recLength = static_cast<int>(bytes.size());
  if (bytes.empty()) {
    QueueDisconnectOnce(DisconnectReason::RemoteClosed);
    return false;
  }

  try {
    return ParseReceivedBytes(Parser, bytes, [this](NetPacket packet) { return DispatchPacket(std::move(packet)); });
  } catch (...) {
    LogError("receive parse fail - " + FullTextOf(std::current_exception()));
    QueueDisconnectOnce(DisconnectReason::ParseFailed);
    return false;
  }
}

// Blocks. The buffer is locked only while it is written: as its one writer, this thread may read it without the lock.
ByteView SOCKET::ConnectionSession::Receive() {
  while (true) {
    const auto received = ReceiveBuffer->With([this](Bytes& buffer) -> std::optional<ByteView> {
      if (const auto count = Socket->TryReceive(buffer)) return ByteView(buffer).first(*count);
      return std::nullopt;
    });
    if (received) return *received;
    Socket->WaitUntilReadable();
  }
}

// While this waits for room in the dispatcher nothing is read, which passes the back-pressure on to the server.
bool SOCKET::ConnectionSession::DispatchPacket(NetPacket packet) {
  const int retainedBytes = static_cast<int>(packet.body.size());
  auto notice = [self = shared_from_this(), packet = std::move(packet)]() mutable {
    self->NotifyPacketOnMainThread(std::move(packet));
  };
  return ActionProcessor->DispatchBlocking(std::move(notice), QueueOwner, retainedBytes, Cancellation.get_token());
}

void SOCKET::ConnectionSession::NotifyPacketOnMainThread(NetPacket packet) {
  if (!IsActive()) return;
  const Ref client(&_client);
  if (client->ReceivePkgHandle) client->ReceivePkgHandle(packet.msgID, std::move(packet.body));
}

void SOCKET::ConnectionSession::CompleteReceiveBatch() {
  {
    Lock lock(ReceiveDispatchSyncRoot);
    ReceiveBatchInProgress = false;
    if (TryQueueDisconnectControlLocked()) return;
  }
  CloseAndRetireSession();
}

}  // namespace Assets::AOTScript
