#include "platform/io/tcp_socket.h"

#include <atomic>

#include "support/engine_test.h"
#include "support/name_server.h"
#include "support/test_peer.h"

namespace Ovra::Testing {
namespace {

class TcpSocketTest : public EngineTest {
 protected:
  TcpSocketTest() {
    listener.Listen();
    names.SetAddresses("dead.test", {"127.0.0.2", "127.0.0.4"});
    names.SetAddresses("refusing.test", {"127.0.0.3", "127.0.0.1"});  // Nobody listens at the first.
    names.Answer();
  }

  const Peer listener = Peer::Tcp();
  const std::pair<Peer, Peer> dead = Peer::Dead(listener.Port()), alsoDead = Peer::Dead(listener.Port(), 4);
  NameServer names;
};

TEST_F(TcpSocketTest, ClosingMidRaceEndsItAndLetsGoOfItsCompletionAtOnce) {
  const auto held = std::make_shared<int>();
  std::atomic<bool> failed = false;
  TcpSocket racing;
  racing.BeginConnect("dead.test", listener.Port(),
                      [held, &failed](const std::exception_ptr& error) { failed = error != nullptr; });
  StepUntil([&] { return CountUnansweredConnects(listener.Port()) == 1; });  // And the next is 250 ms away.
  racing.Close();
  StepUntil([&] { return failed.load(); });
  EXPECT_EQ(CountUnansweredConnects(listener.Port()), 0);

  // Completions run in turn on one thread: once a later one has run, nothing of the race is left to wake it.
  std::atomic<bool> connected = false;
  TcpSocket later;
  later.BeginConnect("127.0.0.1", listener.Port(), [&](const std::exception_ptr& error) { connected = !error; });
  StepUntil([&] { return connected.load(); });
  EXPECT_EQ(held.use_count(), 1);
  later.Close();
}

// Also when the first address refuses, each race leaves only its winner, which the socket closes.
TEST_F(TcpSocketTest, SixtyRacesLeaveNoDescriptorBehind) {
  const auto connect = [&] {
    std::atomic<bool> connected = false;
    TcpSocket socket;
    socket.BeginConnect("refusing.test", listener.Port(), [&](const std::exception_ptr& error) { connected = !error; });
    StepUntil([&] { return connected.load(); });
    listener.Accept();
  };
  connect();  // Which leaves the look-up's sockets open.
  const int descriptors = CountDescriptors();
  for (int race = 0; race < 60; ++race) connect();
  StepUntil([&] { return CountDescriptors() <= descriptors; });
}

}  // namespace
}  // namespace Ovra::Testing
