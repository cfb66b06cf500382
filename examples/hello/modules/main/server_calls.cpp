#include "main/server_calls.h"

#include "net/packet_codec.h"
#include "net/socket.h"
#include "net/udp_socket_client.h"
#include "platform/async/completion_source.h"
#include "platform/engine/waits.h"

namespace Hello {

using namespace Ovra;
using namespace Assets::AOTScript;

constexpr std::int16_t QuestionId = 1;

Task<std::string> AskOverTcp(ServerAddress server, std::string question, std::stop_token stop) {
  const CompletionSource<std::string> answer;
  const auto fail = [answer] { answer.TrySetError(std::make_exception_ptr(IoError("There is no TCP connection."))); };

  const Ref<SOCKET> socket = SOCKET::Instance();
  socket->ReceivePkgHandle = [answer](int /*id*/, const Bytes& payload) { answer.TrySetResult(AsText(payload)); };
  socket->ServerDisconnect = [fail](int /*reason*/) { fail(); };
  socket->connect(server.host, server.tcpPort, [=](bool connected) {
    if (!connected || socket->send(QuestionId, AsBytes(question)) != 0) fail();
  });
  co_return co_await WithCancellation(answer.GetTask(), stop);
}

Task<std::string> AskOverUdp(ServerAddress server, std::string question, std::stop_token stop) {
  const CompletionSource<std::string> answer;  // Safe to complete from the client's receive thread.
  UdpSocketClient client;
  const Disposable listening = client.OnReceivePackage.Subscribe(
      [answer](int /*type*/, const Bytes& payload) { answer.TrySetResult(AsText(payload)); });
  client.Connect(server.host, server.udpPort);
  client.BeginReceive();

  for (int attempt = 0; attempt < 100; ++attempt) {  // A datagram may get lost.
    client.Send(PacketCodec::Encode(QuestionId, AsBytes(question)));
    co_await Delay(0.1, stop);
    if (answer.GetTask().IsDone()) co_return answer.GetTask().Result();
  }
  throw IoError("No datagram came back.");
}

}  // namespace Hello
