// Bytes per second of 64 KiB frames that reach `ReceivePkgHandle` under an unthrottled frame loop, over a bare `recv`
// loop on the same stream.

#include <unistd.h>

#include <thread>

#include "core/app_const.h"
#include "net/socket.h"
#include "platform/base/scope_exit.h"
#include "platform/engine/engine.h"
#include "ratio.h"
#include "support/loopback.h"

namespace {

using namespace Assets::AOTScript;
using namespace Ovra;
using namespace Ovra::Testing;

constexpr std::size_t PayloadSize = 64 << 10;
constexpr std::size_t FrameCount = 4096;

// Sends the whole stream to one client on loopback, and closes.
class Server {
 public:
  int Port() const { return _port; }

 private:
  void Serve() const {
    const int client = Checked(accept(_listener, nullptr, nullptr));
    for (std::size_t i = 0; i < FrameCount; ++i) Checked(send(client, _frame.data(), _frame.size(), 0));
    close(client);
    close(_listener);
  }

  const Bytes _frame = SOCKET::BuildSendBuffer(1, Bytes(PayloadSize, 0x5A), 7);
  const int _listener = ListenOnLoopback();
  const int _port = PortOf(_listener);
  std::jthread _thread{[this] { Serve(); }};
};

double SecondsOfBareLoop() {
  Server server;
  Bytes buffer(SOCKET::ReceiveBufferSize);
  return Bench::Seconds([&] {
    const int client = Checked(socket(AF_INET, SOCK_STREAM, 0));
    const ScopeExit closeClient([client] { close(client); });
    LoopbackAddress address(server.Port());
    Checked(connect(client, address.Raw(), address.size));
    while (Checked(recv(client, buffer.data(), buffer.size(), 0)) > 0) continue;
  });
}

double SecondsOfClient() {
  Server server;
  std::size_t delivered = 0;
  bool ended = false;
  const Ref<SOCKET> client = SOCKET::Instance();
  client->ReceivePkgHandle = [&](int, const Bytes& payload) { delivered += payload.size(); };
  client->ServerDisconnect = [&](int) { ended = true; };
  const double seconds = Bench::Seconds([&] {
    client->connect("127.0.0.1", server.Port(), [&](bool connected) { ended = !connected; });
    while (!ended) Engine::Step(1.0 / 60);
  });
  if (delivered != FrameCount * PayloadSize) throw std::runtime_error("The stream did not arrive whole.");
  return seconds;
}

}  // namespace

int main() {
  Engine::Start({});
  AppConst::publicKey.Set("seven77");
  Bench::Report("tcp_receive", 0.7, 15, [] { return SecondsOfBareLoop() / SecondsOfClient(); });
  Engine::Quit();
}
