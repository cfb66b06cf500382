/*
 * Offers one connection at a time to the game and leaves the work to a ConnectionSession.
 * Connecting closes the previous session and starts a new one, while sending and the queue figures
 * go to whichever session is active. A connect needs the action processor that OnSingletonAwake
 * sets up, and fails through its callback without it.
 */
#include "net/socket.h"

#include "core/game_log.h"
#include "core/tools_cs_aot.h"
#include "net/connection_session.h"
#include "platform/base/error.h"
#include "platform/base/format.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using Logging::GameLog;

constexpr std::string_view Tag = "Socket";

// An exception from the callback ends here as a log line, so the caller can finish its own
// cleanup.
void InvokeConnectResultSafely(const SOCKET::ConnectCallback& callback, bool success) {
  try {
    if (callback) callback(success);
  } catch (...) {
    GameLog::LogError(Tag, "[socket] connect callback fail - " + FullTextOf(std::current_exception()));
  }
}

}  // namespace

void SOCKET::connect(std::string host, int port, ConnectCallback callback) {
  _host.Set(std::move(host));
  _port = port;
  connect(std::move(callback));
}

void SOCKET::connect(ConnectCallback callback) {
  // Comes before the checks, so even a connect that is then refused ends the earlier connection.
  close();
  if (host().empty() || port() < 0) {
    GameLog::LogError(Tag, "[socket] not set host or port");
    return InvokeConnectResultSafely(callback, false);
  }
  GameLog::Log(Tag, Format("[socket:{0}] request - {0}:{1}", host(), port()));
  if (!_actionProcessor || !_actionProcessor->IsRunning()) {
    GameLog::LogError(Tag, Format("[socket:{}] ActionProcessor is unavailable before connect.", host()));
    return InvokeConnectResultSafely(callback, false);
  }

  std::shared_ptr<ConnectionSession> session;
  try {
    session = std::make_shared<ConnectionSession>(*this);
    session->Activate();
    session->BeginConnect();
    // Moved only after the steps above have succeeded: if one throws, `callback` is still intact
    // for the handler below.
    _connectCallback = std::move(callback);
  } catch (...) {
    ConnectionSession::LogConnectFailure(host(), std::current_exception());
    InvokeConnectResultSafely(callback, false);
    // Closes this very session instead of calling `close`, because the callback may already have
    // started another connect.
    if (session) session->CloseAndRetireSession();
  }
}

void SOCKET::close() {
  // Taken out first and never called: a connect that is closed or overtaken while pending gets no
  // result. The local keeps the callback's captures alive until the session has been closed.
  const ConnectCallback overtaken = std::exchange(_connectCallback, nullptr);
  const auto session = GetActiveSession();
  if (session && session->CloseAndRetireSession()) session->LogWarning("closed");
}

int SOCKET::send(std::int16_t msgID, std::optional<ByteView> sendMsg) {
  // The shared pointer keeps the session alive during the call, even if it is retired meanwhile.
  if (const auto session = GetActiveSession()) return session->Send(msgID, sendMsg);
  GameLog::LogWarning(Tag, Format("[socket:{}] connet lost", host()));
  return ConnectionSession::NotConnected;
}

int SOCKET::PendingSendCount() const { return SendQueue().count; }

std::int64_t SOCKET::PendingSendBytes() const { return SendQueue().bytes; }

int SOCKET::PeakPendingSendCount() const { return SendQueue().peakCount; }

std::int64_t SOCKET::PeakPendingSendBytes() const { return SendQueue().peakBytes; }

std::shared_ptr<SOCKET::ReceivedBytes> SOCKET::NewReceiveBuffer() {
  return std::make_shared<ReceivedBytes>(Bytes(ReceiveBufferSize));
}

void SOCKET::OnSingletonAwake() {
  // Registered before anything else, so that Release runs even if a later step here throws.
  _onDestroyed.emplace(DestroyToken(), [this] { Release(); });
  _actionProcessor = ActionProcessor::construct("ToolsCS");
  ToolsCSAOT::processor = _actionProcessor;
  if (!_actionProcessor) GameLog::LogError(Tag, "[socket] ActionProcessor initialization failed on main thread.");
}

void SOCKET::OnSingletonDestroyed() {
  close();
  // Cleared only if it is still this component's processor, so one set by somebody else stays.
  if (ToolsCSAOT::processor == _actionProcessor) ToolsCSAOT::processor = nullptr;
  _actionProcessor = nullptr;
}

// Runs however the component is destroyed, also by `DestroyInstance`, which skips `OnSingletonDestroyed`.
void SOCKET::Release() {
  _actionProcessor = nullptr;
  close();
  // A handler that holds this component would keep it for ever.
  ReceivePkgHandle = nullptr;
  ServerDisconnect = nullptr;
}

std::shared_ptr<SOCKET::ConnectionSession> SOCKET::GetActiveSession() const {
  // The lock covers only the copying of the pointer. Callers then use the session without holding
  // it.
  Lock lock(_slot->_sessionSyncRoot);
  return _slot->_activeSession;
}

SOCKET::SendQueueSizes SOCKET::SendQueue() const {
  const auto session = GetActiveSession();
  // Without a session all four figures come from a default SendQueueSizes.
  return session ? session->SendQueue() : SendQueueSizes{};
}

}  // namespace Assets::AOTScript
