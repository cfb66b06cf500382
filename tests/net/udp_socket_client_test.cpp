#include "net/udp_socket_client.h"

#include <latch>
#include <thread>

#include "net/packet_codec.h"
#include "platform/base/format.h"
#include "support/engine_test.h"
#include "support/name_server.h"
#include "support/test_peer.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace Ovra::Testing;
using namespace testing;

constexpr auto Closed = "L [UdpSocket] 已关闭。";
constexpr auto Started = "L [UdpSocket] 后台接收线程已启动。";

class UdpSocketClientTest : public EngineTest {
 protected:
  UdpSocketClientTest() {
    client->OnLog.Subscribe([this](const std::string& text) { Note("L " + text); }).Detach();
    client->OnLogWarning.Subscribe([this](const std::string& text) { Note("W " + text); }).Detach();
    client->OnLogError.Subscribe([this](const std::string& text) { Note("E " + text); }).Detach();
    OnPacket([this](int type, const Bytes& payload) { Note(Format("{}:{}", type, AsText(payload))); });
  }

  void OnPacket(std::function<void(int, const Bytes&)> handler) {
    client->OnReceivePackage.Subscribe(std::move(handler)).Detach();
  }

  void Note(const std::string& event) {
    events.With([&](auto& list) { list.push_back(event); });
  }

  std::vector<std::string> TakeEvents(std::size_t count = 0) {
    StepUntil([&] { return events.Get().size() >= count; });
    return events.With([](auto& list) { return std::exchange(list, {}); });
  }

  void ConnectAndGreet() const {
    client->Connect("localhost", server.Port());
    client->BeginReceive();
    client->BeginReceive();
    EXPECT_TRUE(client->Send(PacketCodec::Encode(1, AsBytes("hi"), 9)));
  }

  // Gives the client's port.
  int AwaitGreeting() {
    const auto [datagram, port] = server.ReadDatagram();
    EXPECT_EQ(datagram, (Frame{1, "hi", 9}.Wire()));
    return port;
  }

  int Open() {
    ConnectAndGreet();
    EXPECT_THAT(TakeEvents(),
                ElementsAre(Closed, Format("L [UdpSocket] 已连接到 localhost:{}", server.Port()), Started));
    return AwaitGreeting();
  }

  void AwaitNoThread() const {
    StepUntil([] { return CountThreads("UdpSocketReceiv") == 0; });
  }

  Peer server = Peer::Udp();
  Synchronized<std::vector<std::string>> events;
  std::unique_ptr<UdpSocketClient> client = std::make_unique<UdpSocketClient>();
};

TEST_F(UdpSocketClientTest, DeliversItsPeersDatagramsPastBadOnesAndHearsNoStranger) {
  OnPacket([](int type, const Bytes&) {
    if (type == 2) throw Error("handler");
  });
  const int port = Open();
  EXPECT_EQ(client->RemoteHost(), "localhost");
  EXPECT_EQ(client->RemotePort(), server.Port());

  Peer::Udp().WriteDatagram(Frame{666, "forged"}.Wire(), port);
  for (const std::string& datagram :
       {std::string(), std::string(9, 'x'), Frame{2}.Wire(), Frame{0xFFFF, "ok", 3}.Wire()}) {
    server.WriteDatagram(datagram, port);
  }
  EXPECT_THAT(TakeEvents(4), ElementsAre("W [UdpSocket] 解码失败，丢弃 9 字节数据报。",
                                         "2:", "W [UdpSocket] 解码异常: handler", "65535:ok"));
  EXPECT_EQ(CountThreads("UdpSocketReceiv"), 1);

  client->Close();
  AwaitNoThread();
  EXPECT_THAT(TakeEvents(), ElementsAre(Closed));
  EXPECT_EQ(client->RemotePort(), 0);
  EXPECT_THAT(log.Lines(), IsEmpty());
}

// Its caller waits, so it asks for no IPv6 address, which a network may never answer, and waits for no answer for long.
TEST_F(UdpSocketClientTest, LooksUpOnlyTheIpv4AddressOfItsPeer) {
  NameServer names;
  names.Drop(NameServer::Type::AAAA);
  names.Answer();
  client->Connect("four.test", server.Port());
  EXPECT_TRUE(client->IsConnected());
  EXPECT_EQ(names.Questions(NameServer::Type::AAAA), 0);
}

TEST_F(UdpSocketClientTest, GivesUpOnANameServerThatDoesNotAnswer) {
  const NameServer names;
  client->Connect("silent.test", server.Port());
  EXPECT_THAT(TakeEvents(), ElementsAre(Closed,
                                        "E [UdpSocket] 连接失败: Cannot look up silent.test: no answer within "
                                        "5000 milliseconds",
                                        Closed));
}

TEST_F(UdpSocketClientTest, ReportsEveryMisuseAsAMessage) {
  client->BeginReceive();
  EXPECT_FALSE(client->Send(Bytes(1)));
  client->Connect("", 9000);
  client->Connect("h", 0);
  client->Connect("127.0.0.1", 65536 + server.Port());
  EXPECT_FALSE(client->IsConnected());
  EXPECT_THAT(TakeEvents(),
              ElementsAre("W [UdpSocket] 无法启动接收：未连接或已释放。", "W [UdpSocket] 无法发送：未连接或已释放。",
                          Closed, "E [UdpSocket] 无效的连接参数: host=, port=9000", Closed,
                          "E [UdpSocket] 无效的连接参数: host=h, port=0", Closed,
                          StartsWith("E [UdpSocket] 连接失败: "), Closed));

  Open();
  EXPECT_FALSE(client->Send({}));
  EXPECT_FALSE(client->Send(Bytes(70'000)));
  client->Dispose();
  client->Connect("127.0.0.1", server.Port());
  EXPECT_FALSE(client->IsConnected());
  EXPECT_FALSE(client->Send(Bytes(1)));
  EXPECT_THAT(TakeEvents(),
              ElementsAre("W [UdpSocket] 无法发送：帧数据为空。", "E [UdpSocket] 发送失败: Message too long", Closed));
}

TEST_F(UdpSocketClientTest, ASocketErrorEndsReceivingUntilItIsBegunAgain) {
  Open();
  server.Close();
  client->Send(Bytes(1));
  EXPECT_THAT(TakeEvents(1), ElementsAre("W [UdpSocket] 接收 Socket 异常: Connection refused"));
  EXPECT_TRUE(client->IsConnected());
  client->BeginReceive();
  EXPECT_THAT(TakeEvents(), ElementsAre(Started));
}

TEST_F(UdpSocketClientTest, AHandlerMayReconnectOrDestroyItsClient) {
  std::latch opened(1);
  OnPacket([&](int type, const Bytes&) {
    opened.wait();
    type == 1 ? ConnectAndGreet() : client.reset();
    Note("returned");
  });
  const int port = Open();
  opened.count_down();
  server.WriteDatagram(Frame{1}.Wire(), port);
  server.WriteDatagram(Frame{2}.Wire(), AwaitGreeting());
  EXPECT_THAT(TakeEvents(8),
              ElementsAre("1:", Closed, HasSubstr("已连接到"), Started, "returned", "2:", Closed, "returned"));
  AwaitNoThread();
}

TEST_F(UdpSocketClientTest, AnOwnerMayDropItsClientAtAnyMessage) {
  struct Owner {
    std::string host = "127.0.0.1";
    UdpSocketClient client;
  };
  const std::function<void(Owner&)> calls[] = {
      [](Owner& it) { it.client.Connect(it.host, 65536); },
      [](Owner& it) { it.client.Connect(it.host, 0); },
      [](Owner& it) { it.client.Send({}); },
      [&](Owner& it) { it.client.Connect(it.host, server.Port()); },
      [](Owner& it) { it.client.BeginReceive(); },
      [](Owner& it) { it.client.Send(Bytes(70'000)); },
      [](Owner& it) { it.client.Close(); },
      [](Owner& it) { it.client.Dispose(); },
  };
  for (int fatal = 1; fatal <= 12; ++fatal) {
    int messages = 0;
    auto owner = std::make_unique<Owner>();
    for (auto* event : {&owner->client.OnLog, &owner->client.OnLogWarning, &owner->client.OnLogError}) {
      event->Subscribe([&](const std::string&) { ++messages == fatal ? owner.reset() : void(); }).Detach();
    }
    for (const auto& call : calls) {
      if (owner) call(*owner);
    }
    EXPECT_FALSE(owner) << fatal;
    EXPECT_LE(messages, fatal + 1) << "Only its closing may follow.";
  }
  AwaitNoThread();
}

TEST_F(UdpSocketClientTest, AStuckHandlerOutlivesItsClientSafely) {
  std::latch released(1);
  OnPacket([&](int, const Bytes&) { released.wait(); });
  server.WriteDatagram(Frame{1}.Wire(), Open());
  TakeEvents(1);
  client.reset();
  released.count_down();
  Engine::Quit();
}

TEST_F(UdpSocketClientTest, ThreadsMayRaceToConnectAndCloseAndQuittingEndsWhatIsLeft) {
  const auto churn = [&] {
    for (int round = 0; round < 100; ++round) {
      client->Connect("127.0.0.1", server.Port());
      client->BeginReceive();
      client->Send(Bytes(1));
      client->Close();
    }
  };
  churn();
  const int descriptors = CountDescriptors();
  {
    const std::jthread other(churn);
    churn();
  }
  StepUntil([&] { return CountDescriptors() <= descriptors; });

  ConnectAndGreet();
  Engine::Quit();
  EXPECT_THAT(TakeEvents(), Not(Contains(HasSubstr("异常"))));
}

}  // namespace
}  // namespace Assets::AOTScript
