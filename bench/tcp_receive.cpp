// Bytes per second of 64 KiB frames that reach `ReceivePkgHandle` under an unthrottled frame loop, over a bare `recv`
// loop on the same stream.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "core/app_const.h"
#include "net/socket.h"
#include "platform/base/scope_exit.h"
#include "platform/engine/engine.h"
#include "ratio.h"

namespace {

using namespace Assets::AOTScript;
using namespace Ovra;

constexpr std::size_t PayloadSize = 64 << 10;
constexpr std::size_t FrameCount = 4096;

auto Checked(auto result) {
  if (result < 0) throw std::system_error(errno, std::generic_category());
  return result;
}

// Sends the whole stream to one client on loopback, and closes.
class Server {
 public:
  Server() {
    socklen_t size = sizeof(_address);
    Checked(bind(_listener, Address(), size));
    Checked(getsockname(_listener, Address(), &size));
    Checked(listen(_listener, 1));
    _thread = std::jthread([this] { Serve(); });
  }

  sockaddr* Address() { return reinterpret_cast<sockaddr*>(&_address); }
  int Port() const { return ntohs(_address.sin_port); }

 private:
  void Serve() const {
    const int client = Checked(accept(_listener, nullptr, nullptr));
    for (std::size_t i = 0; i < FrameCount; ++i) Checked(send(client, _frame.data(), _frame.size(), 0));
    close(client);
    close(_listener);
  }

  const Bytes _frame = SOCKET::BuildSendBuffer(1, Bytes(PayloadSize, 0x5A), 7);
  const int _listener = Checked(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in _address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  std::jthread _thread;
};

double SecondsOfBareLoop() {
  Server server;
  Bytes buffer(SOCKET::ReceiveBufferSize);
  return Bench::Seconds([&] {
    const int client = Checked(socket(AF_INET, SOCK_STREAM, 0));
    const ScopeExit closeClient([client] { close(client); });
    Checked(connect(client, server.Address(), sizeof(sockaddr_in)));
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
