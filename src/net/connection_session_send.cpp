/*
 * Frames outgoing messages and writes them in order. Send appends a frame under SendSyncRoot, and
 * BeginCurrentSend writes what the socket takes at once, leaving the rest to an asynchronous send
 * whose completion carries on with the queue. While SendInProgress is set, new frames are only
 * appended. Failures reach QueueDisconnectOnce after the lock is released, since it takes the
 * receive lock, which must not be combined with this one.
 */
#include <algorithm>

#include "core/game_log.h"
#include "net/connection_session.h"

namespace Assets::AOTScript {

using namespace Ovra;
using Logging::GameLog;

int SOCKET::ConnectionSession::Send(std::int16_t msgID, std::optional<ByteView> sendMsg) {
  if (!ReadyToSend) {
    LogWarning("connection result has not been delivered");
    return NotConnected;
  }
  if (!IsOpen()) {
    QueueDisconnectOnce(DisconnectReason::SendFailed);
    LogWarning("connet lost");
    return NotConnected;
  }
  if (!sendMsg) {
    LogError("send payload is null");
    return Refused;
  }

  // Stands for an exceeded limit and for an exception. Both leave the switch and reach the
  // disconnect below, so one such message ends the connection.
  int result = Refused;
  try {
    switch (EnqueueSend(msgID, *sendMsg)) {
      case SendOutcome::Accepted:
        return Queued;
      case SendOutcome::Superseded:
        return NotConnected;
      case SendOutcome::ConnectionLost:
        result = NotConnected;
        break;
      case SendOutcome::LimitExceeded:
        LogError("send queue exceeds limit");
        break;
    }
  } catch (...) {
    // An exception may come after the frame was queued, so the queue is emptied. Unwinding has
    // already released the lock that this takes.
    ClearPendingSends();
    GameLog::LogError(Tag, FullTextOf(std::current_exception()) + " send not success");
  }
  QueueDisconnectOnce(DisconnectReason::SendFailed);
  return result;
}

SOCKET::SendQueueSizes SOCKET::ConnectionSession::SendQueue() const {
  Lock lock(SendSyncRoot);
  return {static_cast<int>(PendingSends.size()), PendingSendBytes, PeakPendingSendCount, PeakPendingSendBytes};
}

SOCKET::ConnectionSession::SendOutcome SOCKET::ConnectionSession::EnqueueSend(std::int16_t msgID, ByteView payload) {
  Lock lock(SendSyncRoot);
  if (!IsActive()) return SendOutcome::Superseded;
  if (!IsOpen()) return SendOutcome::ConnectionLost;
  const std::int64_t frameSize = MsgHeadSize + std::ssize(payload);
  if (payload.size() > MaxMsgSize || PendingSends.size() >= MaxPendingSendCount ||
      PendingSendBytes + frameSize > MaxPendingSendBytes) {
    return SendOutcome::LimitExceeded;
  }

  PendingSends.push_back({.Buffer = SharedBytes(BuildSendBuffer(msgID, payload, SendCount))});
  PendingSendBytes += frameSize;
  // Measured before anything is written, so a frame that leaves at once still counts towards the
  // peaks.
  UpdateSendQueuePeaks();
  if (!SendInProgress) BeginCurrentSend();
  ++SendCount;
  return SendOutcome::Accepted;
}

// What the system takes at once is done at once, so that only a stalled peer can fill the queue.
void SOCKET::ConnectionSession::BeginCurrentSend() {
  // With frames of 100 and 50 bytes, if the socket takes 100 and then 20, the first is popped, the
  // second stays at offset 20, and BeginSend gets the last 30.
  while (!PendingSends.empty()) {
    if (!AdvanceCurrentSend(Socket->TrySend(PendingSends.front().Unsent().View()))) break;
  }
  SendInProgress = !PendingSends.empty();
  if (SendInProgress) {
    Socket->BeginSend(PendingSends.front().Unsent(),
                      std::bind_front(&ConnectionSession::OnSendCompleted, shared_from_this()));
  }
}

// Answers whether that was the rest of the head frame.
bool SOCKET::ConnectionSession::AdvanceCurrentSend(std::size_t sent) {
  PendingSend& head = PendingSends.front();
  head.Offset += sent;
  if (head.Offset < head.Buffer.View().size()) return false;
  // A frame counts in full until its last byte is sent. The size is read before the pop, which
  // invalidates `head`.
  PendingSendBytes -= std::ssize(head.Buffer.View());
  PendingSends.pop_front();
  return true;
}

void SOCKET::ConnectionSession::OnSendCompleted(const std::exception_ptr& error, std::size_t sent) {
  if (error || sent == 0) {
    return FailSending("send callback fail - " + (error ? MessageOf(error) : "Connection reset by peer"));
  }
  if (IsCancelled() || SocketClosed) return ClearPendingSends();
  try {
    Lock lock(SendSyncRoot);
    // ClearPendingSends may have emptied the queue while this send was under way.
    if (!PendingSends.empty()) AdvanceCurrentSend(sent);
    BeginCurrentSend();
  } catch (...) {
    // The lock ended with the try block, so FailSending can take it again.
    FailSending("continue send fail - " + MessageOf(std::current_exception()));
  }
}

void SOCKET::ConnectionSession::FailSending(std::string_view warning) {
  ClearPendingSends();
  if (IsCancelled()) return;  // The normal end of a retired session.
  LogWarning(warning);
  QueueDisconnectOnce(DisconnectReason::SendFailed);
}

void SOCKET::ConnectionSession::UpdateSendQueuePeaks() {
  PeakPendingSendCount = std::max(PeakPendingSendCount, static_cast<int>(PendingSends.size()));
  PeakPendingSendBytes = std::max(PeakPendingSendBytes, PendingSendBytes);
}

// The peaks are kept, so they still cover the whole session after a failure.
void SOCKET::ConnectionSession::ClearPendingSends() {
  Lock lock(SendSyncRoot);
  PendingSends.clear();
  PendingSendBytes = 0;
  SendInProgress = false;
}

}  // namespace Assets::AOTScript
