#include "net/socket.h"

#include <atomic>
#include <semaphore>
#include <thread>

#include "core/app_const.h"
#include "core/log_settings.h"
#include "core/tools_cs_aot.h"
#include "net/action_processor.h"
#include "platform/base/format.h"
#include "support/engine_test.h"
#include "support/name_server.h"
#include "support/test_peer.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace Ovra::Testing;
using namespace testing;
using Ovra::Ref;

class SocketTest : public EngineTest {
 protected:
  SocketTest() {
    listener.Listen();
    Observe();
  }

  void Observe() {
    client->ReceivePkgHandle = [this](int id, const Bytes& payload) { Note(Format("{}:{}", id, AsText(payload))); };
    client->ServerDisconnect = [this](int reason) { Note(Format("disconnect {}", reason)); };
  }

  void Note(std::string event) { events.push_back(std::move(event)); }

  SOCKET::ConnectCallback NoteResult() {
    return [this](bool success) { Note(success ? "connected" : "failed"); };
  }

  Peer Connect() {
    client->connect("127.0.0.1", listener.Port(), NoteResult());
    EXPECT_THAT(TakeEvents(1), ElementsAre("connected"));
    return listener.Accept();
  }

  std::vector<std::string> TakeEvents(std::size_t count) {
    StepUntil([&] { return events.size() >= count; });
    return std::exchange(events, {});
  }

  // All that is still to come of a connection that is ending.
  std::vector<std::string> TakeLastEvents() {
    StepUntil([&] { return !client->_socket.Get() && CountThreads("SocketReceive") == 0; });
    Step();
    return std::exchange(events, {});
  }

  // Waits without running frames, so that the dispatcher keeps what it is given.
  void HoldFramesUntil(const std::function<bool()>& condition) const {
    processor->SetEnabled(false);
    StepUntil(condition);
    processor->SetEnabled(true);
  }

  // Sends until the system's buffers are full, which a peer that does not read never empties.
  void Stall() const {
    const Bytes block(1 << 20);
    while (client->PendingSendCount() < 6) ASSERT_EQ(client->send(1, block), 0);
  }

  const Peer listener = Peer::Tcp();
  Ref<SOCKET> client = SOCKET::Instance();
  const Ref<ActionProcessor> processor = ToolsCSAOT::processor;
  std::vector<std::string> events;
};

TEST_F(SocketTest, TalksToAServerByNameAndSendsOnlyWhileConnected) {
  Logging::LogSettings::SetTagCategories("Socket", Logging::LogCategory::All);
  EXPECT_EQ(processor->Name(), "ToolsCSProcessor");
  EXPECT_EQ(client->send(1, AsBytes("none")), -2);
  client->connect("localhost", listener.Port(), [&](bool) { EXPECT_EQ(client->send(-2, AsBytes("hello")), 0); });
  HoldFramesUntil([&] { return processor->PendingCount() == 1; });
  EXPECT_EQ(client->send(1, AsBytes("early")), -2);
  Step();
  EXPECT_EQ(client->send(1, std::nullopt), -1);
  EXPECT_EQ(client->send(3, Bytes()), 0);

  const Peer server = listener.Accept();
  EXPECT_EQ(server.ReadFrame(), (Frame{0xFFFE, "hello", 0}));
  EXPECT_EQ(server.ReadFrame(), (Frame{3, "", 1}));
  const std::string answer = Frame{0x8001, "welcome", 77}.Wire();
  server.Write(answer);
  EXPECT_THAT(TakeEvents(1), ElementsAre("-32767:welcome"));
  EXPECT_EQ(client->recLength, 17);
  EXPECT_TRUE(AsText(client->Received()).starts_with(answer));
  EXPECT_EQ(CountThreads("SocketReceive-1"), 1);

  client->close();
  client->close();
  server.AwaitEnd();
  EXPECT_THAT(TakeLastEvents(), IsEmpty());
  EXPECT_THAT(
      log.Take(),
      ElementsAre(
          "W [Socket] [socket:] connet lost",
          Format("L [Socket] [socket:localhost] request - localhost:{}", listener.Port()),
          Format("L [Socket] [socket:localhost] connect <color=green>sucess</color> - localhost:{}", listener.Port()),
          "W [Socket] [socket:localhost] connection result has not been delivered",
          "E [Socket] [socket:localhost] send payload is null", "W [Socket] [socket:localhost] closed"));
}

TEST_F(SocketTest, AFailedConnectCallsBackOnceAtOnceOrInALaterFrame) {
  const Peer deaf = Peer::Tcp();
  const std::string failure = "W [Socket] [socket:127.0.0.1] <color=red>connect fail</color> - ";
  struct Case {
    std::string host;
    int port;
    bool atOnce;
    std::string logged;
  };
  for (const Case& row : {Case{"", 7000, true, "E [Socket] [socket] not set host or port"},
                          {"h", -1, true, "E [Socket] [socket] not set host or port"},
                          {"127.0.0.1", 65536 + listener.Port(), true, failure},
                          {"127.0.0.1", 0, false, failure},
                          {"127.0.0.1", deaf.Port(), false, failure + "Connection refused"},
                          {"::1", 7000, false, "W [Socket] [socket:::1] <color=red>connect fail</color> - "}}) {
    client->connect(row.host, row.port, NoteResult());
    EXPECT_EQ(events.size(), row.atOnce) << row.port;
    EXPECT_THAT(TakeLastEvents(), ElementsAre("failed"));
    EXPECT_THAT(log.Take(), ElementsAre(StartsWith(row.logged)));
  }

  processor->SetEnabled(false);
  client->connect([](bool success) { throw Error(success ? "up" : "down"); });
  EXPECT_THAT(log.Take(), ElementsAre("E [Socket] [socket:::1] ActionProcessor is unavailable before connect.",
                                      StartsWith("E [Socket] [socket] connect callback fail - Error: down")));
}

TEST_F(SocketTest, PacketsArriveBeforeTheOneReasonForTheEnd) {
  const std::pair<std::function<void(Peer&)>, const char*> endings[] = {
      {&Peer::Close, "disconnect 6"},
      {&Peer::EndWriting, "disconnect 6"},
      {&Peer::Reset, "disconnect 2"},
      {[](Peer& server) { server.Write(Frame{}.Wire(4'194'305)); }, "disconnect 5"},
      {[](Peer& server) { server.Write("HTTP/1.1 400 Bad Request\r\n\r\n"); }, "disconnect 5"},
      {[](Peer& server) { server.Write(Frame{3, "cut"}.Wire(100)), server.Close(); }, "disconnect 6"},
      {[&](Peer&) { EXPECT_EQ(client->send(1, Bytes(4'194'305)), -1); }, "disconnect 3"},
  };
  for (const auto& [end, notice] : endings) {
    Peer server = Connect();
    for (const char byte : Frame{1, "one", 5}.Wire() + Frame{2, ""}.Wire()) server.Write({&byte, 1});
    HoldFramesUntil([&] { return processor->PendingCount() == 2; });
    end(server);
    HoldFramesUntil([&] { return processor->PendingCount() == 3; });
    EXPECT_EQ(client->send(1, Bytes()), -2);
    EXPECT_THAT(TakeLastEvents(), ElementsAre("1:one", "2:", notice));
  }
  EXPECT_THAT(log.Lines(), Contains(StartsWith("E [Socket] [socket:127.0.0.1] receive parse fail - InvalidDataError: "
                                               "Socket payload length is out of range: 4194305")));
}

TEST_F(SocketTest, AFloodMeetsBackPressureAndLosesNothing) {
  struct Flood {
    int frames;
    std::size_t size;
    int held;
  };
  for (const auto [frames, size, held] : {Flood{3000, 100, 255}, {6, 4'194'304, 2}}) {
    Peer server = Connect();
    int received = 0;
    client->ReceivePkgHandle = [&, next = 0](int id, const Bytes& payload) mutable {
      EXPECT_EQ(id, next++);
      received = next;
      EXPECT_TRUE(payload == Bytes(size, 'f'));
    };
    const std::jthread flood([&] {
      for (int id = 0; id < frames; ++id) server.Write(Frame{id, std::string(size, 'f'), id}.Wire());
      server.Close();
    });
    HoldFramesUntil([&] { return processor->PendingCount() >= held; });
    EXPECT_THAT(TakeLastEvents(), ElementsAre("disconnect 6"));
    EXPECT_EQ(received, frames);
  }
  EXPECT_LE(processor->PeakPendingCount(), 256);
  EXPECT_EQ(processor->PeakRetainedBytes(), 8'388'608);
}

TEST_F(SocketTest, ADisconnectWaitsForTheBatchThatIsHeldUpByAFullDispatcher) {
  const Peer server = Connect();
  std::string stream;
  for (int id = 0; id < 300; ++id) stream += Frame{id}.Wire();
  server.Write(stream);
  HoldFramesUntil([&] { return processor->PendingCount() == 255; });
  ASSERT_EQ(client->recLength, 3000);

  EXPECT_EQ(client->send(1, Bytes(4'194'305)), -1);
  const auto last = TakeLastEvents();
  ASSERT_THAT(last, SizeIs(301));
  EXPECT_EQ(last.back(), "disconnect 3");
}

TEST_F(SocketTest, BurstsNeverQueueOnAHealthyConnectionAndTheCounterWraps) {
  const Peer server = Connect();
  for (int first = 0; first < 66'000; first += 3000) {
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(client->send(7, AsBytes("x")), 0);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(server.ReadFrame(), (Frame{7, "x", (first + i) % 65536}));
  }
  EXPECT_EQ(client->PeakPendingSendCount(), 1);
  EXPECT_EQ(client->PeakPendingSendBytes(), 11);
}

TEST_F(SocketTest, FramesThatTheSystemTakesInPiecesArriveWholeAndInOrder) {
  const Peer server = Connect();
  std::string large;
  for (int i = 0; large.size() < 4'194'304; ++i) large += Format("{:064}", i);
  std::int16_t count = 0;
  while (client->PendingSendCount() == 0) ASSERT_EQ(client->send(count++, AsBytes(large)), 0);
  ASSERT_EQ(client->send(count, AsBytes("last")), 0);

  for (int id = 0; id < count; ++id) EXPECT_TRUE(server.ReadFrame() == (Frame{id, large, id}));
  EXPECT_EQ(server.ReadFrame(), (Frame{count, "last", count}));
  StepUntil([&] { return client->PendingSendBytes() == 0; });
}

TEST_F(SocketTest, AStalledPeerHitsTheFrameLimitOrTheByteLimit) {
  for (const std::size_t size : {1, 1 << 20}) {
    const Peer server = Connect();
    Stall();
    int result = 0;
    while (result == 0) result = client->send(1, Bytes(size));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(client->PeakPendingSendCount(), size == 1 ? 64 : 7);
    EXPECT_THAT(log.Take(), Contains("E [Socket] [socket:127.0.0.1] send queue exceeds limit"));
    EXPECT_THAT(TakeLastEvents(), ElementsAre("disconnect 3"));
    EXPECT_EQ(client->PeakPendingSendCount(), 0);
  }
}

TEST_F(SocketTest, WritingToADeadPeerEndsInReasonThreeAndNoSignal) {
  // Inside the callback no receive thread runs yet that could notice first.
  for (const bool stalled : {false, true}) {
    client->connect("127.0.0.1", listener.Port(), [&](bool) {
      Peer server = listener.Accept();
      if (stalled) Stall();
      server.Close();
      while (stalled ? processor->PendingCount() == 0 : client->send(1, Bytes()) == 0) std::this_thread::yield();
    });
    EXPECT_THAT(TakeLastEvents(), ElementsAre("disconnect 3"));
    EXPECT_THAT(log.Take(), ElementsAre(ContainsRegex(stalled ? "send( callback)? fail - " : " send not success$")));
  }
}

TEST_F(SocketTest, AThrowingConnectCallbackEndsTheConnectionButAThrowingPacketHandlerDoesNot) {
  client->connect("127.0.0.1", listener.Port(), [](bool) { throw Error("login"); });
  EXPECT_THAT(TakeLastEvents(), ElementsAre("disconnect 1"));
  EXPECT_THAT(log.Take(),
              ElementsAre(StartsWith("E [Socket] [socket:127.0.0.1] connect callback fail - Error: login")));
  listener.Accept().AwaitEnd();

  const Peer server = Connect();
  client->ReceivePkgHandle = [&, message = std::string(40, 'm')](int, const Bytes&) {
    Observe();  // Replaces this very handler.
    throw Error(message);
  };
  server.Write(Frame{1}.Wire() + Frame{2}.Wire());
  EXPECT_THAT(TakeEvents(1), ElementsAre("2:"));
  EXPECT_THAT(log.Take(), ElementsAre("X Error: " + std::string(40, 'm')));
}

TEST_F(SocketTest, ANewConnectSilencesTheOldSessionEvenFromItsOwnHandlers) {
  client->connect("127.0.0.1", listener.Port(), [&](bool) { Note("overtaken"); });
  listener.Accept();
  Peer first = Connect();

  client->ReceivePkgHandle = [&](int, const Bytes&) { client->connect(NoteResult()); };
  first.Write(Frame{1}.Wire() + Frame{2}.Wire());
  first.Close();
  HoldFramesUntil([&] { return processor->PendingCount() == 3; });
  EXPECT_THAT(TakeEvents(1), ElementsAre("connected"));

  Observe();
  client->ServerDisconnect = [&](int) { client->connect(NoteResult()); };
  listener.Accept().Close();
  EXPECT_THAT(TakeEvents(1), ElementsAre("connected"));
  const Peer last = listener.Accept();
  last.Write(Frame{3, "fresh"}.Wire());
  EXPECT_THAT(TakeEvents(1), ElementsAre("3:fresh"));
}

TEST_F(SocketTest, WithoutADispatcherTheSessionRetiresInSilence) {
  Peer server = Connect();
  processor->Shutdown();
  server.Close();
  EXPECT_THAT(TakeLastEvents(), IsEmpty());

  client->connect(NoteResult());
  EXPECT_THAT(TakeLastEvents(), IsEmpty());
  EXPECT_THAT(log.Take(), ElementsAre("E [Socket] [socket:127.0.0.1][session:2] connect callback enqueue failed. "
                                      "cancelled=False, pending=0"));
}

// As when the game quits while a connect is ending: the result is not delivered, and that is no error.
TEST_F(SocketTest, ASessionClosedAsItsConnectSucceedsRetiresInSilence) {
  Logging::LogSettings::SetTagCategories("Socket", Logging::LogCategory::All);
  struct Gate {  // Shared with the handler, which may still be on its way out when the test ends.
    std::atomic<bool> reached = false;
    std::binary_semaphore open{0};
  };
  const auto gate = std::make_shared<Gate>();
  const Disposable watch = EngineLog::MessageLogged().Subscribe([gate](const LogMessage& message) {
    if (message.text.find("connect <color=green>sucess") == std::string_view::npos) return;
    gate->reached = true;
    gate->open.acquire();  // The I/O thread waits here, between its last look at the session and its notice.
  });
  client->connect("127.0.0.1", listener.Port(), NoteResult());
  StepUntil([&] { return gate->reached.load(); });
  client->close();
  gate->open.release();
  EXPECT_THAT(TakeLastEvents(), IsEmpty());
  EXPECT_THAT(log.Take(), Each(Not(StartsWith("E "))));
}

TEST_F(SocketTest, DestroyingTheComponentInsideAHandlerEndsItsThreadAndItsConnection) {
  for (const bool skipsTheHook : {true, false}) {
    client = SOCKET::Instance();
    const Peer server = Connect();
    client->ReceivePkgHandle = [&, held = client](int id, const Bytes&) {
      Note(std::to_string(id));
      skipsTheHook ? SOCKET::DestroyInstance() : held->Owner()->DestroyNow();
    };
    server.Write(Frame{1}.Wire() + (skipsTheHook ? "" : Frame{2}.Wire()));
    EXPECT_THAT(TakeLastEvents(), ElementsAre("1"));
    server.AwaitEnd();
    EXPECT_EQ(static_cast<bool>(ToolsCSAOT::processor), skipsTheHook);

    client->connect(NoteResult());
    EXPECT_THAT(TakeLastEvents(), ElementsAre("failed"));
  }
}

TEST_F(SocketTest, QuittingJoinsThreadsThatWaitForTheDispatcherAndForThePeer) {
  const Peer server = Connect();
  Stall();
  for (int id = 0; id < 300; ++id) server.Write(Frame{id}.Wire());
  HoldFramesUntil([&] { return processor->PendingCount() == 255; });
  const int descriptors = CountDescriptors();
  Engine::Quit();
  EXPECT_EQ(CountDescriptors(), descriptors - 1);
  EXPECT_THAT(events, IsEmpty());
}

TEST_F(SocketTest, RetriesAskTheNameOnceAndQuittingWaitsForNoLookUp) {
  const NameServer names;
  for (int attempt = 0; attempt < 10; ++attempt) client->connect("slow.test", listener.Port(), NoteResult());
  StepUntil([&] { return names.Questions() == 1; });
  Step(10);
  EXPECT_EQ(names.Questions(), 1);

  // The name server stays silent for longer than this.
  const auto start = std::chrono::steady_clock::now();
  Engine::Quit();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_THAT(events, IsEmpty());
}

// A connect waits for no IPv6 address that it cannot use, on a network that drops the question for it.
TEST_F(SocketTest, AsksTheNameServerForIpv4AddressesOnly) {
  NameServer names;
  names.Drop(NameServer::Type::AAAA);
  names.Answer();
  client->connect("four.test", listener.Port(), NoteResult());
  EXPECT_THAT(TakeEvents(1), ElementsAre("connected"));
  EXPECT_EQ(names.Questions(NameServer::Type::AAAA), 0);
}

// As at a load balancer that has gone away, or a host that no longer serves.
TEST_F(SocketTest, MovesOnFromAFirstAddressThatIsDeadOrRefuses) {
  NameServer names;
  names.SetAddresses("gone.test", {"127.0.0.2", "127.0.0.1"});
  names.SetAddresses("refusing.test", {"127.0.0.3", "127.0.0.1"});
  names.Answer();
  names.SetAddresses("all-gone.test", {"127.0.0.2", "127.0.0.4"});
  const auto dead = Peer::Dead(listener.Port()), alsoDead = Peer::Dead(listener.Port(), 4);
  for (const char* host : {"gone.test", "refusing.test"}) {
    client->connect(host, listener.Port(), NoteResult());
    EXPECT_THAT(TakeEvents(1), ElementsAre("connected")) << host;
  }

  client->connect("all-gone.test", listener.Port(), NoteResult());
  StepUntil([&] { return CountUnansweredConnects(listener.Port()) == 1; });
  const auto start = std::chrono::steady_clock::now();
  Engine::Quit();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // The system would wait minutes.
  EXPECT_THAT(events, IsEmpty());
}

TEST_F(SocketTest, ANewNetworksNameServerAnswersTheNextLookUp) {
  NameServer before;
  before.Answer();
  EXPECT_THAT((client->connect("a.test", listener.Port(), NoteResult()), TakeEvents(1)), ElementsAre("connected"));
  before.Answer(false);
  client->connect("held.test", listener.Port(), NoteResult());  // Still asked, after it is given up.
  StepUntil([&] { return before.Questions() == 2; });

  NameServer after;
  after.Answer();
  for (const char* host : {"a.test", "held.test", "b.test"}) {
    client->connect(host, listener.Port(), NoteResult());
    EXPECT_THAT(TakeEvents(1), ElementsAre("connected")) << host;
  }
  EXPECT_EQ(after.Questions(), 3);
}

TEST_F(SocketTest, AThousandRoundsLeaveNoDescriptorOrThreadBehind) {
  const std::jthread rekeying([](const std::stop_token& stop) {
    for (; !stop.stop_requested(); std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
      AppConst::publicKey.Set("");
    }
  });
  Connect().Close();
  TakeLastEvents();
  const int descriptors = CountDescriptors();

  const Peer deaf = Peer::Tcp();
  for (std::int16_t round = 0; round < 1000; ++round) {
    client->connect("127.0.0.1", deaf.Port(), NoteResult());  // Overtaken at whatever stage it has reached.
    Peer server = Connect();
    ASSERT_EQ(client->send(round, Bytes()), 0);
    server.Write(Frame{round}.Wire());
    ASSERT_EQ(server.ReadFrame().id, round);
    client->close();
  }
  StepUntil([&] { return CountDescriptors() <= descriptors + 1 && CountThreads("Socket") == 1; });
  EXPECT_THAT(events, IsEmpty());
}

}  // namespace
}  // namespace Assets::AOTScript
