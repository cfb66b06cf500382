#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "core/mono_singleton.h"
#include "net/disconnect_reason.h"
#include "net/frame_header.h"
#include "platform/base/bytes.h"
#include "platform/base/mutex.h"
#include "platform/base/shared_function.h"

namespace Ovra {
class TcpSocket;
}  // namespace Ovra

namespace Assets::AOTScript {

class ActionProcessor;

// The framed TCP connection to the game server: at most one at a time. See `FrameHeader` for the wire format.
//
// Nothing here blocks. Callbacks run on the main thread, and may connect, send, close or destroy this component. Main
// thread only, unless an operation says otherwise.
class SOCKET final : public MonoSingleton<SOCKET> {
  class ConnectionSession;

  // All that the threads of a session touch of this component. They may outlast it by a moment, and so may this.
  struct SessionSlot {
    Ovra::Mutex _sessionSyncRoot;
    std::shared_ptr<ConnectionSession> _activeSession OVRA_GUARDED_BY(_sessionSyncRoot);
    Ovra::Synchronized<std::shared_ptr<Ovra::TcpSocket>> _socket;  // Changes with `_activeSession`.
    std::atomic<int> recLength = 0;
  };
  const std::shared_ptr<SessionSlot> _slot = std::make_shared<SessionSlot>();

 public:
  static constexpr int ReceiveBufferSize = 262'144;
  static constexpr int MaxMsgSize = 4'194'304;
  static constexpr int MsgHeadSize = NetConstants::BaseLength;
  static constexpr int MaxPendingSendCount = 64;
  static constexpr std::int64_t MaxPendingSendBytes = 8'388'608;

  using ConnectCallback = std::function<void(bool success)>;

  struct NetPacket {
    int msgID = 0;
    Ovra::Bytes body;
  };

  // The frame that is being gathered from the stream.
  struct ParseState {
    FrameHeader::Wire HeaderBuffer{};
    int HeaderBytes = 0;
    int BodyLength = 0;
    Ovra::Bytes BodyBuffer;  // Grows to `BodyLength`.
    std::int16_t MessageId = 0;
    std::int16_t DecodeKey = 0;

    void ResetParser() { *this = {}; }
  };

  // Each packet arrives once, in order and before the disconnect notice. Its id is sign-extended from 16 bits.
  Ovra::SharedFunction<void(int msgID, Ovra::Bytes payload)> ReceivePkgHandle;

  // Gets a `DisconnectReason`, at most once per connection, and never after `close` or a newer `connect`.
  Ovra::SharedFunction<void(int reason)> ServerDisconnect;

  // For the game's own use.
  std::vector<NetPacket> msgList;

  // The socket of the active session, or none, and the byte count of its last receive. Any thread.
  const Ovra::Synchronized<std::shared_ptr<Ovra::TcpSocket>>& _socket = _slot->_socket;
  std::atomic<int>& recLength = _slot->recLength;

  // Of the last `connect`.
  std::string host() const { return _host.Get(); }
  int port() const { return _port; }

  // A snapshot of the last session's receive buffer, still scrambled.
  Ovra::Bytes Received() const { return _received->Get(); }

  // Closes the present connection and starts another. A request that cannot start calls back inside this call. One that
  // `close` or another `connect` overtakes never calls back.
  void connect(std::string host, int port, ConnectCallback callback);
  void connect(ConnectCallback callback);

  // Drops the connection and whatever it has not yet delivered or sent, without notice.
  void close();

  // 0 if the frame is on its way, -1 if it is refused, and -2 without a connection. Exceeding a limit also ends the
  // connection. A missing payload, unlike an empty one, is refused. Any thread.
  //
  // A burst may be longer than `MaxPendingSendCount` only while the kernel's send buffer has room. On a real link that
  // was about 900 sends of 100 bytes in one frame.
  int send(std::int16_t msgID, std::optional<Ovra::ByteView> sendMsg);

  // The send queue of the active session, or 0 without one. Any thread.
  int PendingSendCount() const;
  std::int64_t PendingSendBytes() const;
  int PeakPendingSendCount() const;
  std::int64_t PeakPendingSendBytes() const;

  // ---- The stream format on plain bytes. Any thread.

  static Ovra::Bytes BuildSendBuffer(std::int16_t messageId, Ovra::ByteView payload, std::int16_t sendSequence);

  // Takes the next bytes of a stream, and hands each packet that they complete to `deliver`. Stops and answers false
  // when `deliver` does. Throws InvalidDataError for a payload length above `MaxMsgSize`.
  static bool ParseReceivedBytes(ParseState& state, Ovra::ByteView bytes,
                                 const std::function<bool(NetPacket)>& deliver);

  // Fills `state` from its full `HeaderBuffer`.
  static void DecodeHeader(ParseState& state);

  // As `PacketCodec::XorDecodeRange`. A missing buffer is an ArgumentNullError.
  static void XorRangeInPlace(std::optional<std::span<std::uint8_t>> buffer, int offset, int count, int code);

 private:
  using ReceivedBytes = Ovra::Synchronized<Ovra::Bytes>;

  struct SendQueueSizes {
    int count = 0;
    std::int64_t bytes = 0;
    int peakCount = 0;
    std::int64_t peakBytes = 0;
  };

  static std::shared_ptr<ReceivedBytes> NewReceiveBuffer();

  void OnSingletonAwake() override;
  void OnSingletonDestroyed() override;
  void OnQuit() override { close(); }
  void Release();

  std::shared_ptr<ConnectionSession> GetActiveSession() const;
  SendQueueSizes SendQueue() const;

  Ovra::Synchronized<std::string> _host;
  int _port = 0;
  std::shared_ptr<ReceivedBytes> _received = NewReceiveBuffer();
  Ovra::Ref<ActionProcessor> _actionProcessor;
  std::int64_t _nextSessionId = 0;

  // Kept here and not in the session, so that what it captured never dies on a network thread.
  ConnectCallback _connectCallback;
  std::optional<std::stop_callback<std::function<void()>>> _onDestroyed;
};

}  // namespace Assets::AOTScript
