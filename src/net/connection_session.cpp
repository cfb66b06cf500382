/*
 * Takes a connection from the connect attempt to its retirement and tells the client how it went.
 * Activate puts the session into the shared slot, and the completions check that slot before they
 * pass a notice to the main thread, where the client's callbacks run. Later errors meet in
 * QueueDisconnectOnce, which accepts only the first. A failed connect or a disconnect ends in
 * CloseAndRetireSession, which empties the slot if this session still holds it, then cancels the
 * rest.
 */
#include "net/connection_session.h"

#include "core/game_log.h"
#include "platform/base/format.h"
#include "platform/base/scope_exit.h"

namespace Assets::AOTScript {

using namespace Ovra;
using Logging::GameLog;

SOCKET::ConnectionSession::ConnectionSession(SOCKET& client)
    : _client(client),
      _slot(client._slot),
      SessionId(++client._nextSessionId),
      Host(client.host()),
      Port(client.port()),
      ActionProcessor(client._actionProcessor) {}

// Needs a shared_ptr that already owns the session, so the constructor cannot do this. Session and
// socket change under one lock, so nobody who holds it sees a mismatched pair.
void SOCKET::ConnectionSession::Activate() {
  _client._received = ReceiveBuffer;
  Lock lock(_slot->_sessionSyncRoot);
  _slot->_activeSession = shared_from_this();
  _slot->_socket.Set(Socket);
}

bool SOCKET::ConnectionSession::IsActive() const {
  Lock lock(_slot->_sessionSyncRoot);
  return _slot->_activeSession.get() == this;
}

bool SOCKET::ConnectionSession::TryDispatchControl(std::function<void(ConnectionSession&)> notice) {
  return ActionProcessor->TryDispatchControl([self = shared_from_this(), notice = std::move(notice)] { notice(*self); },
                                             QueueOwner, Cancellation.get_token());
}

// ---- Connecting

void SOCKET::ConnectionSession::BeginConnect() {
  Socket->BeginConnect(Host, Port, [self = shared_from_this()](const std::exception_ptr& error) {
    error ? self->OnConnectFailed(error) : self->OnConnectCompleted();
  });
}

void SOCKET::ConnectionSession::OnConnectCompleted() {
  if (!IsActive()) return CloseSocket();
  Log(Format("connect <color=green>sucess</color> - {}:{}", Host, Port));
  // A session that was retired since the look above is cancelled and closed, and nobody waits for it.
  if (TryDispatchControl(&ConnectionSession::NotifyConnectedOnMainThread) || IsCancelled()) return;
  GameLog::LogError(Tag, WithSessionPrefix(Format("connect callback enqueue failed. cancelled={}, pending={}",
                                                  IsCancelled() ? "True" : "False", ActionProcessor->PendingCount())));
  CloseAndRetireSession();
}

void SOCKET::ConnectionSession::OnConnectFailed(const std::exception_ptr& error) {
  LogConnectFailure(Host, error);
  // Comes before the check for the active session, so that a superseded attempt closes its socket
  // too.
  CloseSocket();
  if (!IsActive() || TryDispatchControl(&ConnectionSession::NotifyConnectFailedOnMainThread) || IsCancelled()) return;
  GameLog::LogError(Tag, WithSessionPrefix("connect failure callback enqueue failed."));
  CloseAndRetireSession();
}

void SOCKET::ConnectionSession::NotifyConnectedOnMainThread() {
  const auto isUsable = [this] { return IsActive() && !DisconnectQueued && !SocketClosed; };
  if (!isUsable()) {
    return GameLog::LogWarning(Tag,
                               WithSessionPrefix("connect callback skipped because the session is no longer active."));
  }

  // Set before the callback runs, because Send answers NotConnected until then and the callback
  // may want to send at once.
  ReadyToSend = true;
  std::string_view step = "connect callback";
  try {
    InvokeConnectCallback(true);
    step = "beginreceive";
    // Asked again because the callback may have closed the session or, through a failed Send,
    // queued a disconnect.
    if (isUsable()) StartReceiveThread();
  } catch (...) {
    LogError(Format("{} fail - {}", step, FullTextOf(std::current_exception())));
    // If a disconnect is already queued, its own notice reports the end, and a second report here
    // would be a duplicate.
    if (!DisconnectQueued) NotifyDisconnectOnMainThread(DisconnectReason::CallbackFailed);
  }
}

void SOCKET::ConnectionSession::NotifyConnectFailedOnMainThread() {
  if (!IsActive()) return;
  // Retires the session after the callback, even if that throws, so the session is still the
  // active one while the callback runs.
  const ScopeExit retire([this] { CloseAndRetireSession(); });
  InvokeConnectCallback(false);
}

void SOCKET::ConnectionSession::InvokeConnectCallback(bool success) {
  const Ref client(&_client);  // The callback may destroy the component, and go on using it.
  // The member is emptied before the call, so the callback runs at most once and may set a new one
  // that survives its return.
  if (const ConnectCallback callback = std::exchange(client->_connectCallback, nullptr)) callback(success);
}

// ---- Disconnecting

void SOCKET::ConnectionSession::QueueDisconnectOnce(int errorCode) {
  {
    Lock lock(ReceiveDispatchSyncRoot);
    // The exchange comes last, so an inactive session never sets the flag. The first caller wins,
    // and its error code is the one reported.
    if (!IsActive() || DisconnectQueued.exchange(true)) return;
    DisconnectErrorCode = errorCode;
    CloseSocket();
    if (TryQueueDisconnectControlLocked()) return;
  }
  CloseAndRetireSession();
}

// False if the notice is due and cannot be delivered.
bool SOCKET::ConnectionSession::TryQueueDisconnectControlLocked() {
  // A batch in progress queues the notice at its end, behind its packets.
  if (!DisconnectQueued || DisconnectControlQueued || ReceiveBatchInProgress || IsCancelled() || !IsActive()) {
    // True here means that the caller has nothing to do. If a receive fails within a batch,
    // QueueDisconnectOnce ends here, and CompleteReceiveBatch calls again once the batch flag is
    // cleared.
    return true;
  }
  // Set even if the dispatch is then refused: there is no second try, and the caller retires the
  // session instead.
  DisconnectControlQueued = true;
  return TryDispatchControl(
      [errorCode = DisconnectErrorCode](ConnectionSession& self) { self.NotifyDisconnectOnMainThread(errorCode); });
}

void SOCKET::ConnectionSession::NotifyDisconnectOnMainThread(int errorCode) {
  if (!IsActive()) return;
  // Needed when a failed connect callback leads here directly, without QueueDisconnectOnce. It
  // keeps further receive batches from starting.
  DisconnectQueued = true;
  CloseSocket();
  const ScopeExit retire([this] { CloseAndRetireSession(); });
  const Ref client(&_client);
  if (client->ServerDisconnect) client->ServerDisconnect(errorCode);
}

bool SOCKET::ConnectionSession::CloseAndRetireSession() {
  // Keeps the slot's reference until the function returns, so the session cannot be destroyed
  // under the slot's lock or before its cleanup is done.
  std::shared_ptr<ConnectionSession> detached;
  {
    Lock lock(_slot->_sessionSyncRoot);
    if (_slot->_activeSession.get() == this) {
      detached = std::move(_slot->_activeSession);
      _slot->_socket.Set(nullptr);
    }
  }
  CancelAndCloseSession();
  return detached != nullptr;
}

void SOCKET::ConnectionSession::CancelAndCloseSession() {
  // Comes first, so that operations which fail because of the close find the session cancelled and
  // report nothing.
  Cancellation.request_stop();
  CloseSocket();
  ActionProcessor->CancelOwner(QueueOwner);
  ClearPendingSends();
}

void SOCKET::ConnectionSession::CloseSocket() {
  if (!SocketClosed.exchange(true)) Socket->Close();
}

// ---- Logging

void SOCKET::ConnectionSession::Log(std::string_view text) const {
  GameLog::Log(Tag, Format("[socket:{}] {}", Host, text));
}

void SOCKET::ConnectionSession::LogWarning(std::string_view text) const {
  GameLog::LogWarning(Tag, Format("[socket:{}] {}", Host, text));
}

void SOCKET::ConnectionSession::LogError(std::string_view text) const {
  GameLog::LogError(Tag, Format("[socket:{}] {}", Host, text));
}

void SOCKET::ConnectionSession::LogConnectFailure(std::string_view host, const std::exception_ptr& error) {
  GameLog::LogWarning(Tag, Format("[socket:{}] <color=red>connect fail</color> - {}", host, MessageOf(error)));
}

std::string SOCKET::ConnectionSession::WithSessionPrefix(std::string_view text) const {
  return Format("[socket:{}][session:{}] {}", Host, SessionId, text);
}

}  // namespace Assets::AOTScript
