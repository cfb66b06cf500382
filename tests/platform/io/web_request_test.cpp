/*
 * Runs WebRequest against real servers on the loopback addresses and checks its outcomes, limits,
 * redirects, choice of address, reuse of connections and ending. The fixture's HttpServer gives
 * the plain answers; tests that need exact bytes or a count of connections bring a Peer, a raw
 * socket or a KeepingServer. A NameServer maps test names to addresses, and its count of questions
 * tells what was looked up anew. Requests start when they are constructed, so Send() only has to
 * await one, while tests that interrupt a request hold the object themselves. Engine::Quit()
 * aborts what still runs and closes kept connections, which several servers need before their
 * threads can end.
 */
#include "platform/io/web_request.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "compressed.h"
#include "platform/base/format.h"
#include "platform/base/mutex.h"
#include "platform/base/scope_exit.h"
#include "platform/base/uri.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/loopback.h"
#include "support/name_server.h"
#include "support/test_peer.h"

namespace Ovra::Testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using httplib::Request;
using httplib::Response;
using ::testing::EndsWith;
using ::testing::HasSubstr;

class WebRequestTest : public EngineTest {
 protected:
  WebRequestTest() {
    auto& routes = server.Routes();
    // The client's port identifies its connection: two requests that see the same port came over
    // the same one.
    routes.Get("/port", [](const Request& in, Response& out) { out.body = std::to_string(in.remote_port); });
    routes.Get("/broken", [](const Request&, Response& out) { out.status = 500, out.body = "sorry"; });
    routes.Get("/go", [](const Request& in, Response& out) { out.set_redirect(in.get_param_value("to")); });
    // Status 307 makes the client repeat the method and the body at the new address, so a POST
    // stays a POST across this redirect.
    routes.Post("/go", [](const Request& in, Response& out) { out.set_redirect(in.get_param_value("to"), 307); });
    routes.Get("/credentials", [](const Request& in, Response& out) {
      out.body = Format("{}|{}|{}", in.get_header_value("Authorization"), in.get_header_value("Cookie"),
                        in.get_header_value("X-Kept"));
    });
    routes.Post("/echo", [](const Request& in, Response& out) {
      out.body =
          Format("{} {} {}", in.get_header_value_count("Content-Type"), in.get_header_value("Content-Type"), in.body);
    });
    // Three bytes of a promised 1 GiB, then false, which makes the server give up the answer: the
    // client sees a body that ends too early.
    Stream("/cut", [](httplib::DataSink& sink) { return sink.write("abc", 3) && false; });
    Stream("/endless", [](httplib::DataSink& sink) { return sink.write("0123456789", 10); });
    // Sends nothing, but returns every 5 ms to see whether the client is still there, so the
    // handler ends soon after the client has gone.
    const auto silence = [](httplib::DataSink& sink) { return std::this_thread::sleep_for(5ms), sink.is_writable(); };
    Stream("/silent", silence);
    Stream("/missing-slowly", [&](httplib::DataSink& sink) { return sink.write("Not", 3) && silence(sink); }, 404);
    server.Start();
  }

  // Serves an endless answer: it promises 1 GiB and calls `next` for more until that returns false
  // or the client leaves. The count goes up when the request arrives and down when the server
  // releases the answer, so `streams` tells how many are under way.
  void Stream(const std::string& path, std::function<bool(httplib::DataSink&)> next, int status = 200) {
    server.Routes().Get(path, [this, next, status](const Request&, Response& out) {
      ++streams;
      out.status = status;
      out.set_content_provider(
          1U << 30, "text/plain", [next](std::size_t, std::size_t, httplib::DataSink& sink) { return next(sink); },
          [this](bool) { --streams; });
    });
  }

  // Runs one request to its end. The response is returned by value, because the request is
  // destroyed on the way out.
  WebResponse Send(WebRequestOptions options) {
    const WebRequest request(std::move(options));
    Await(request.Completion());
    return request.Response();
  }

  // Changed on the server's threads and read by the test. It stands before the server so that it
  // is destroyed after it, as handlers still count down while the server goes.
  std::atomic<int> streams = 0;
  HttpServer server;
};

TEST_F(WebRequestTest, PostsWithReplacedHeadersAndTellsHttpErrorsFromSuccess) {
  WebRequestOptions post{.url = server.Url("/echo"), .postBody = "{}"};
  post.SetHeader("Content-Type", "application/json");
  // Differs from the line above only in case, and must replace that header, not add a second. The
  // count of 1 in the echo proves it.
  post.SetHeader("content-type", "text/x-mine");
  const WebResponse echo = Send(post);
  EXPECT_TRUE(echo.Succeeded());
  EXPECT_EQ(echo.Text(), "1 text/x-mine {}");

  // The sink must stay untouched: the body of an HTTP error goes to the response even where a sink
  // is given.
  const WebResponse broken = Send({.url = server.Url("/go?to=/broken"), .sink = [](ByteView) { ADD_FAILURE(); }});
  EXPECT_EQ(broken.outcome, WebOutcome::HttpError);
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.Text(), "sorry");
}

TEST_F(WebRequestTest, EndsWhatIsUnsafeOrIncompleteAsATransportFailure) {
  PutFile(Scratch() / "a secret", "secret");
  const std::string file = ToFileUri((Scratch() / "a secret").string());
  EXPECT_EQ(Send({.url = file, .allowFile = true}).Text(), "secret");

  // Each case pairs a request with a part of the error it must give. Files are refused unless
  // `allowFile` is set, and even then a redirect from a server may not lead to one. The case with
  // the sink shows that an exception thrown there ends the request and that its message becomes
  // the error.
  const std::pair<WebRequestOptions, const char*> cases[] = {
      {{.url = file}, "not an http"},
      {{.url = "127.0.0.1/port"}, "not an http"},
      {{.url = server.Url("/go?to=" + file), .allowFile = true}, "file"},
      {{.url = file + "-missing", .allowFile = true}, "open file"},
      {{.url = server.Url("/port"), .headers = {{"A", "b\r\nEvil: 1"}}}, "line break"},
      {{.url = "http://127.0.0.1:1/"}, "connect"},
      {{.url = server.Url("/cut")}, "remaining"},
      {{.url = server.Url("/endless"), .maxBodySize = 1000}, "longer than 1000"},
      {{.url = server.Url("/silent"), .timeout = 50ms}, "timed out"},
      {{.url = server.Url("/missing-slowly"), .timeout = 200ms}, "timed out"},
      {{.url = server.Url("/port"), .sink = [](ByteView) { throw IoError("No room."); }}, "No room."},
  };
  for (const auto& [options, error] : cases) {
    const WebResponse response = Send(options);
    EXPECT_EQ(response.outcome, WebOutcome::TransportFailure) << options.url;
    EXPECT_THAT(response.error, HasSubstr(error)) << options.url;
  }
}

TEST_F(WebRequestTest, ALowSpeedLimitEndsASilentOrTricklingAnswerButNotASlowOne) {
  // About 5,000 bytes a second for 1.5 s; and a burst that would carry an average for long, then 50 bytes a second.
  server.Routes().Get("/slow", [](const Request&, Response& out) {
    out.set_content_provider(7500, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      return std::this_thread::sleep_for(20ms), sink.write(std::string(100, 's').data(), 100);
    });
  });
  // The server copies this function, so the count of calls is shared through a pointer. The first
  // call sends 1 MiB, which spread evenly would satisfy a floor of 500 bytes a second for about 35
  // minutes; a limit that took the average since the start would miss the trickle that follows.
  Stream("/trickle", [sent = std::make_shared<std::size_t>()](httplib::DataSink& sink) {
    if ((*sent)++ == 0) return sink.write(std::string(1 << 20, 'b').data(), 1 << 20);
    return std::this_thread::sleep_for(20ms), sink.write("t", 1);
  });
  // The floor comes to 250 bytes per window. The slow answer brings about 2,500 in that time and
  // the trickle about 25.
  const LowSpeedLimit limit{.bytesPerSecond = 500, .window = 500ms};
  EXPECT_EQ(Send({.url = server.Url("/slow"), .lowSpeedLimit = limit}).body.size(), 7500U);

  // No bytes at all and too few bytes give different errors, so that the two can be told apart.
  const std::pair<const char*, const char*> cases[] = {
      {"/trickle", "slower than 500 bytes a second for 500 milliseconds"},
      {"/silent", "stalled"},
  };
  for (const auto& [path, error] : cases) {
    const WebResponse response = Send({.url = server.Url(path), .lowSpeedLimit = limit});
    EXPECT_EQ(response.outcome, WebOutcome::TransportFailure) << path;
    EXPECT_THAT(response.error, HasSubstr(error)) << path;
  }
}

TEST_F(WebRequestTest, ALowSpeedLimitFailsNoHealthyAnswerThatWasLongInComing) {
  // The headers take most of a window; then the body comes at two and a half times the floor.
  server.Routes().Get("/late", [](const Request&, Response& out) {
    std::this_thread::sleep_for(450ms);
    out.set_content_provider(5000, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      return std::this_thread::sleep_for(20ms), sink.write(std::string(100, 'l').data(), 100);
    });
  });
  // The floor is 1,000 bytes per window, and the body brings about 2,500. A window counted from
  // the start of the request would hold 450 ms of waiting and about 250 bytes of body, and would
  // fail a healthy answer.
  const LowSpeedLimit limit{.bytesPerSecond = 2000, .window = 500ms};
  const WebResponse response = Send({.url = server.Url("/late"), .lowSpeedLimit = limit});
  EXPECT_TRUE(response.Succeeded()) << response.error;
  EXPECT_EQ(response.body.size(), 5000U);
}

TEST_F(WebRequestTest, SpeaksTlsOnlyToAPeerThatIsVouchedForUnderThatName) {
  const Certificate certificate;
  HttpServer peer(certificate);
  peer.Routes().Get("/", [](const httplib::Request&, httplib::Response& response) { response.body = "secure"; });
  peer.Start();
  // Must come before Trust(): the same server is refused first and accepted afterwards, so trust
  // alone makes the difference.
  EXPECT_THAT(Send({.url = peer.Url("/")}).error, HasSubstr("certificate"));

  certificate.Trust();
  EXPECT_EQ(Send({.url = peer.Url("/")}).Text(), "secure");
  // The same server and the same trusted certificate, but reached by a name that the certificate
  // does not carry.
  EXPECT_THAT(Send({.url = Format("https://localhost:{}/", peer.Port())}).error, HasSubstr("subject name"));
}

TEST_F(WebRequestTest, FollowsRedirectsIntoTlsButNotOutOfIt) {
  const Certificate certificate;
  certificate.Trust();
  HttpServer secure(certificate);
  secure.Routes()
      .Post("/go", [](const Request& in, Response& out) { out.set_redirect(in.get_param_value("to"), 307); })
      .Post("/echo", [](const Request& in, Response& out) { out.body = in.body; })
      .Get("/", [](const Request&, Response& out) { out.body = "secure"; });
  secure.Start();
  EXPECT_EQ(Send({.url = server.Url("/go?to=" + secure.Url("/"))}).Text(), "secure");
  EXPECT_EQ(Send({.url = secure.Url("/go?to=/echo"), .postBody = "password"}).Text(), "password");

  // The scheme is compared without regard to case, so "HTTPS" must be guarded like "https". The
  // target would echo the posted password over plain HTTP, so the request has to fail before it
  // goes there.
  for (const char* scheme : {"https", "HTTPS"}) {
    const std::string url = Format("{}://127.0.0.1:{}/go?to={}", scheme, secure.Port(), server.Url("/echo"));
    const WebResponse response = Send({.url = url, .postBody = "password"});
    EXPECT_EQ(response.outcome, WebOutcome::TransportFailure) << scheme;
    EXPECT_THAT(response.error, HasSubstr("\"http\"")) << scheme;
  }
}

TEST_F(WebRequestTest, ARedirectToANameGoesOnOnceItIsLookedUpAndWithoutTheCredentials) {
  NameServer names;
  names.Answer();
  const std::string elsewhere = Format("http://elsewhere.test:{}", server.Port());
  // A redirect within the host keeps all three headers. One to another host name loses
  // Authorization and Cookie but keeps X-Kept, although the same server answers at the same port:
  // the name decides.
  for (const auto& [target, seen] :
       {std::pair{std::string("/credentials"), "secret|c|k"}, {elsewhere + "/credentials", "||k"}}) {
    WebRequestOptions options{.url = server.Url("/go?to=" + target)};
    for (const char* name : {"Authorization", "Cookie"}) options.SetHeader(name, name[0] == 'A' ? "secret" : "c");
    options.SetHeader("X-Kept", "k");
    EXPECT_EQ(Send(options).Text(), seen) << target;
  }
  // A 307 to another name still carries the body. The echo begins with the count and value of
  // Content-Type, which do not matter here, so only its end is compared.
  EXPECT_THAT(Send({.url = server.Url("/go?to=" + elsewhere + "/echo"), .postBody = "buy"}).Text(), EndsWith(" buy"));
}

TEST_F(WebRequestTest, ANameIsAskedOnceForRequestsThatFollowEachOther) {
  NameServer names;
  names.Answer();
  const std::string url = Format("http://kept.test:{}/port", server.Port());
  for (int request = 0; request < 3; ++request) ASSERT_TRUE(Send({.url = url}).Succeeded());
  EXPECT_EQ(names.Questions(), 2);  // For IPv4 and IPv6 addresses.
}

// A network that drops IPv6 questions holds up no request, and one that answers them is reached over IPv6.
TEST_F(WebRequestTest, GoesOnWithTheAddressesThatHaveComeAndUsesIpv6WhereItAnswers) {
  NameServer names;
  names.SetAddresses("six.test", {"::1"});
  names.SetAlias("www.six.test", "six.test");
  names.Answer();
  const int six = Checked(socket(AF_INET6, SOCK_STREAM, 0));
  const ScopeExit closeSix([six] { close(six); });
  // The port stays 0, so the system picks a free one at bind(), and PortOf() reads it for the URL.
  sockaddr_in6 address{.sin6_family = AF_INET6, .sin6_addr = in6addr_loopback};
  Checked(bind(six, reinterpret_cast<sockaddr*>(&address), sizeof address));
  Checked(listen(six, SOMAXCONN));
  // Kept in a variable because destroying a request aborts it, and accept() below would then wait
  // for a connection that may never come.
  const WebRequest overIpv6({.url = Format("http://www.six.test:{}/", PortOf(six))});
  EXPECT_GE(Checked(accept(six, nullptr, nullptr)), 0);

  names.Drop(NameServer::Type::AAAA);
  EXPECT_TRUE(Send({.url = Format("http://four.test:{}/port", server.Port()), .timeout = 10s}).Succeeded());
}

TEST_F(WebRequestTest, MovesOnFromAFirstAddressThatIsDeadOrRefuses) {
  NameServer names;
  names.SetAddresses("gone.test", {"127.0.0.2", "127.0.0.1"});
  names.SetAddresses("refusing.test", {"127.0.0.3", "127.0.0.1"});
  names.SetAddresses("closed.test", {"127.0.0.3", "127.0.0.4"});
  names.Answer();
  const auto dead = Peer::Dead(server.Port());
  for (const char* host : {"gone.test", "refusing.test"}) {
    const WebResponse response = Send({.url = Format("http://{}:{}/port", host, server.Port()), .timeout = 8s});
    EXPECT_TRUE(response.Succeeded()) << host << ": " << response.error;
  }
  EXPECT_THAT(Send({.url = Format("http://closed.test:{}/", server.Port())}).error,
              HasSubstr("Cannot connect to closed.test: Connection refused"));
}

// The address that won a race serves the next requests first; if it goes away in the meantime, the others still serve.
TEST_F(WebRequestTest, MovesOnFromAnAddressThatWonARaceAndThenWentAway) {
  NameServer names;
  names.SetAddresses("balanced.test", {"127.0.0.2", "127.0.0.1"});
  names.Answer();
  // At 127.0.0.2, a host that answers once.
  const int second = Checked(socket(AF_INET, SOCK_STREAM, 0));
  LoopbackAddress address(server.Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
  Checked(bind(second, address.Raw(), address.size));
  Checked(listen(second, SOMAXCONN));
  std::thread answerOnce([second] {
    const int connection = accept(second, nullptr, nullptr);
    std::array<char, 4096> request{};
    (void)read(connection, request.data(), request.size());
    // The announced close keeps the client from holding on to this connection, so the second
    // request has to connect anew and meets the dead address.
    const std::string_view reply = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecond";
    (void)write(connection, reply.data(), reply.size());
    close(connection);
  });
  const std::string url = Format("http://balanced.test:{}/port", server.Port());
  EXPECT_EQ(Send({.url = url, .timeout = 8s}).Text(), "second");
  answerOnce.join();
  // Then it lets every connection attempt go unanswered, as a host that is gone does.
  Checked(listen(second, 0));
  // Takes the one place that a backlog of 0 leaves in the queue. As nobody accepts it, later
  // attempts get no answer, not even a refusal.
  const int filler = Checked(socket(AF_INET, SOCK_STREAM, 0));
  Checked(connect(filler, address.Raw(), address.size));
  const ScopeExit closeBoth([&] { close(filler), close(second); });
  const WebResponse response = Send({.url = url, .timeout = 8s});
  EXPECT_TRUE(response.Succeeded()) << response.error;
}

// Answers every request on the connection that it came on, as a server that keeps connections alive does, and counts
// the connections that it accepts, those that carry a request and those still open.
class KeepingServer {
 public:
  KeepingServer() {
    _listener.Listen();
    _acceptor = std::jthread([this] { AcceptAll(); });
  }

  // Accept() then throws, which ends the accepting loop. That loop's threads are still joined, and
  // each waits until its client closes, so a test must close the kept connections first.
  ~KeepingServer() { _listener.StopListening(); }

  int Port() const { return _listener.Port(); }

  // Of the connections made so far.
  int Accepted() {
    // Connections are accepted in the order in which they were made, so once one made now is in, all earlier ones are.
    const int marker = Checked(socket(AF_INET, SOCK_STREAM, 0));
    const ScopeExit closeMarker([marker] { close(marker); });
    LoopbackAddress address(Port());
    Checked(connect(marker, address.Raw(), address.size));
    const int markerPort = PortOf(marker);
    const auto deadline = Clock::now() + 10s;
    // Ends once the accepting thread has recorded the marker's port; the deadline turns a lost
    // marker into an error in place of a hang.
    while (!_accepted.With([&](const std::set<int>& ports) { return ports.contains(markerPort); })) {
      if (Clock::now() > deadline) throw std::runtime_error("The marker was never accepted.");
      std::this_thread::yield();
    }
    ++_markers;
    // The markers of this and earlier calls are taken off. With no client the set holds one port,
    // and 1 - 1 is 0; after one client and a second call it holds three, and 3 - 2 is 1.
    // `_markers` has no lock, so calls must come from one thread.
    return _accepted.With([](const std::set<int>& ports) { return static_cast<int>(ports.size()); }) - _markers;
  }

  int Served() const { return _served; }
  int Open() const { return _open; }

 private:
  void AcceptAll() {
    std::vector<std::jthread> connections;
    try {
      while (true) {
        Peer connection = _listener.Accept();
        _accepted.With([&](std::set<int>& ports) { ports.insert(connection.RemotePort()); });
        // Counted before the thread starts, so that its countdown can never come first. Markers
        // count as open too, until their thread sees them closed.
        ++_open;
        connections.emplace_back([this](const Peer& connection) { Serve(connection); }, std::move(connection));
      }
    } catch (const std::system_error&) {
      // The test is over.
    }
  }

  void Serve(const Peer& connection) {
    try {
      for (bool first = true;; first = false) {
        connection.ReadUntil("\r\n\r\n");
        // Counts connections, not requests: only the first request on each adds one. A connection
        // that was made but never used is therefore in Accepted() and not in Served().
        if (first) ++_served;
        connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      }
    } catch (const std::exception&) {
      // The client has closed it.
    }
    // The loop has no other way out than an exception, so this runs once the connection is over.
    --_open;
  }

  const Peer _listener = Peer::Tcp();
  Synchronized<std::set<int>> _accepted;  // The ports of the clients.
  int _markers = 0;
  std::atomic<int> _served = 0;
  std::atomic<int> _open = 0;
  // Declared last, so it is destroyed and joined first, while the listener and the counts that its
  // threads use still exist.
  std::jthread _acceptor;
};

TEST_F(WebRequestTest, RequestsInTurnToANameOfSeveralAddressesShareOneKeptConnection) {
  NameServer names;
  names.SetAddresses("two.test", {"127.0.0.3", "127.0.0.1"});  // Nobody listens at the first.
  names.SetAddresses("one.test", {"127.0.0.1"});
  names.Answer();
  KeepingServer server;
  const ScopeExit quit([] { Engine::Quit(); });  // Which closes the kept connections, and so ends their threads.
  for (const char* host : {"two.test", "one.test"}) {
    const int accepted = server.Accepted(), served = server.Served();
    for (int request = 0; request < 6; ++request) {
      ASSERT_EQ(Send({.url = Format("http://{}:{}/", host, server.Port())}).Text(), "ok") << host;
    }
    EXPECT_EQ(server.Accepted() - accepted, 1) << host;
    EXPECT_EQ(server.Served() - served, 1) << host;
  }
}

// As a phone moves from one network to another: what it kept of the old one is gone, its connections too.
TEST_F(WebRequestTest, AChangeOfNameServersLetsNoKeptConnectionServeALaterRequest) {
  NameServer names;
  names.SetAddresses("moved.test", {"127.0.0.1"});
  names.Answer();
  httplib::Server any;
  any.Get("/", [](const Request& in, Response& out) { out.set_content(in.local_addr, "text/plain"); });
  const int port = any.bind_to_any_port("0.0.0.0");
  std::thread serving([&] { any.listen_after_bind(); });
  // The order matters: quitting closes the client's kept connections, then the server is stopped,
  // and only then can its thread be joined.
  const ScopeExit stop([&] { Engine::Quit(), any.stop(), serving.join(); });
  const std::string url = Format("http://moved.test:{}/", port);
  ASSERT_EQ(Send({.url = url}).Text(), "127.0.0.1");
  names.SetAddresses("moved.test", {"127.0.0.2"});
  // The added line is a comment and names no other server. That the file has changed is enough to
  // drop the kept addresses and connections.
  std::ofstream(names.ConfigurationPath(), std::ios::app) << "# another network\n";
  EXPECT_EQ(Send({.url = url}).Text(), "127.0.0.2");
  EXPECT_EQ(Send({.url = url}).Text(), "127.0.0.2");  // On the connection kept since.
}

TEST_F(WebRequestTest, AChangeOfNameServersClosesTheOldConnectionsOnceTheirRequestsHaveEnded) {
  NameServer names;
  names.Answer();
  KeepingServer server;
  const ScopeExit quit([] { Engine::Quit(); });
  const std::string url = Format("http://kept.test:{}/", server.Port());
  ASSERT_EQ(Send({.url = url}).Text(), "ok");
  std::ofstream(names.ConfigurationPath(), std::ios::app) << "# another network\n";
  ASSERT_EQ(Send({.url = url}).Text(), "ok");
  EXPECT_EQ(server.Accepted(), 2);
  // The connection of the first request goes, and so does the marker that Accepted() made; the one
  // kept since the change stays open.
  StepUntil([&] { return server.Open() == 1; });
}

// A POST has a connection of its own, so each of these races.
TEST_F(WebRequestTest, RacesLeaveNoDescriptorBehindAndQuittingEndsOneAtOnce) {
  NameServer names;
  names.SetAddresses("refusing.test", {"127.0.0.3", "127.0.0.1"});
  names.SetAddresses("gone.test", {"127.0.0.2", "127.0.0.4"});
  names.Answer();
  const auto dead = Peer::Dead(server.Port()), alsoDead = Peer::Dead(server.Port(), 4);
  const WebRequestOptions post{.url = Format("http://refusing.test:{}/echo", server.Port()), .postBody = "buy"};
  ASSERT_TRUE(Send(post).Succeeded());  // Which leaves the look-up's sockets open.
  const int descriptors = CountDescriptors();
  for (int race = 0; race < 60; ++race) ASSERT_TRUE(Send(post).Succeeded());
  StepUntil([&] { return CountDescriptors() <= descriptors; });

  const WebRequest racing({.url = Format("http://gone.test:{}/", server.Port())});
  // One attempt is out and the race is not decided, so the quit below strikes in the middle of it.
  StepUntil([&] { return CountUnansweredConnects(server.Port()) == 1; });
  const auto start = Clock::now();
  Engine::Quit();
  EXPECT_LT(Clock::now() - start, 5s);  // The system would give up on the dead addresses after minutes.
  EXPECT_THROW(racing.Completion().Result(), CancelledError);
  EXPECT_EQ(CountUnansweredConnects(server.Port()), 0);
}

TEST_F(WebRequestTest, AnAnswerCountsOnlyOnceItsHeadersAreWhole) {
  using enum WebOutcome;
  // Headers count only once their empty line has come, and an interim 100 is not yet the answer.
  // Without a length, the close ends the body and that is a success. With one, a body cut short is
  // a transport failure even under status 503, while a whole one makes it an HTTP error.
  const std::pair<const char*, WebOutcome> cases[] = {
      {"HTTP/1.1 2", TransportFailure},
      {"HTTP/1.1 200 OK\r\n", TransportFailure},
      {"HTTP/1.1 200 OK\r\nServer: x\r\nContent-Ty", TransportFailure},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", TransportFailure},
      {"HTTP/1.1 503 Busy\r\nServer: x\r\n", TransportFailure},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 2", TransportFailure},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", TransportFailure},
      {"HTTP/1.1 200 OK\r\n\r\n", Success},
      {"HTTP/1.0 200 OK\nServer: x\n\nended by the close", Success},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\nTrailer: x\r\n\r\n", Success},
      {"HTTP/1.1 503 Busy\r\nContent-Length: 9\r\n\r\ncut", TransportFailure},
      {"HTTP/1.1 503 Busy\r\nContent-Length: 5\r\n\r\nwhole", HttpError},
  };
  const Peer listener = Peer::Tcp();
  listener.Listen();
  const std::string direct = Format("http://127.0.0.1:{}/", listener.Port());
  for (const auto& [answer, outcome] : cases) {
    // Also by way of a redirect, so that the whole headers of the first answer are not mistaken
    // for those of the second.
    for (const std::string& url : {direct, server.Url("/go?to=" + direct)}) {
      const WebRequest request({.url = url});
      const Peer connection = listener.Accept();
      connection.ReadUntil("\r\n\r\n");
      connection.Write(answer);
      // Ends the stream after exactly these bytes, so the client judges a finished answer and does
      // not wait for more.
      connection.EndWriting();
      Await(request.Completion());
      EXPECT_EQ(request.Response().outcome, outcome) << url << ' ' << answer;
    }
  }
}

// As a cache serves an object that was cut short, with a length that matches what it sends.
TEST_F(WebRequestTest, ACompressedAnswerIsWholeOnlyWhereItsStreamHasEnded) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += Format("{}:{};", i, i * 7919 % 1013);
  struct Case {
    std::string encoding;
    std::string body;
    WebOutcome outcome;
    int status = 200;
  };
  using enum WebOutcome;
  std::vector<Case> cases;
  for (const char* encoding : {"gzip", "deflate", "br", "zstd"}) {
    const std::string whole = Compressed(encoding, text);
    cases.push_back({encoding, whole, Success});
    cases.push_back({encoding, Compressed(encoding, text, false), TransportFailure});
    cases.push_back({encoding, whole.substr(0, 30), TransportFailure});  // About 20 bytes into its data.
  }
  cases.push_back({"deflate", Compressed("raw deflate", text), Success});
  cases.push_back({"gzip, br", Compressed("br", Compressed("gzip", text)), Success});
  // The outer br stream is complete and only the gzip stream inside it is not: each layer has to
  // reach its own end.
  cases.push_back({"gzip, br", Compressed("br", Compressed("gzip", text, false)), TransportFailure});
  cases.push_back({"GZIP", Compressed("gzip", text), HttpError, 503});
  cases.push_back({"gzip", Compressed("gzip", text, false), TransportFailure, 503});
  // An empty body with status 204 has no stream that could have been cut, so the named encoding
  // must not make it a failure.
  cases.push_back({"gzip", "", Success, 204});
  Synchronized<Case> served;
  HttpServer cache;
  cache.Routes().Get("/", [&](const Request&, Response& out) {
    // A copy taken under the lock, since the handler runs on a thread of the server while the test
    // sets the next case.
    const Case answer = served.Get();
    out.status = answer.status;
    out.set_header("Content-Encoding", answer.encoding);
    out.set_content(answer.body, "application/json");
  });
  cache.Start();
  for (const Case& answer : cases) {
    served.Set(answer);
    for (const bool sinks : {false, true}) {
      std::string sunk;
      WebRequestOptions options{.url = cache.Url("/")};
      if (sinks) options.sink = [&](ByteView piece) { sunk += AsText(piece); };
      const WebResponse response = Send(options);
      EXPECT_EQ(response.outcome, answer.outcome) << answer.encoding << ' ' << answer.body.size() << ' ' << sinks;
      if (response.outcome != answer.outcome) continue;
      if (answer.outcome == TransportFailure) {
        EXPECT_THAT(response.error, HasSubstr("ended inside")) << answer.encoding << ' ' << answer.body.size();
      } else {
        // A sink receives the body of a successful answer alone; that of the 503 is in the
        // response with or without one.
        const std::string body = sinks && response.Succeeded() ? sunk : std::string(response.Text());
        EXPECT_EQ(body, answer.body.empty() ? "" : text) << answer.encoding << ' ' << answer.body.size();
      }
    }
  }
}

TEST_F(WebRequestTest, ACompressedAnswerStopsAtTheLongestBodyThatIsAllowed) {
  // The 16 MiB of zeros shrink to far less than the 1 MiB allowed, so the limit can trip only if
  // it counts decoded bytes.
  const std::string bomb = Compressed("gzip", std::string(16 << 20, '\0'));
  HttpServer host;
  host.Routes().Get("/", [&](const Request&, Response& out) {
    out.set_header("Content-Encoding", "gzip");
    out.set_content(bomb, "application/octet-stream");
  });
  host.Start();
  const WebResponse response = Send({.url = host.Url("/"), .maxBodySize = 1 << 20});
  EXPECT_EQ(response.outcome, WebOutcome::TransportFailure);
  EXPECT_THAT(response.error, HasSubstr("longer than 1048576"));
}

TEST_F(WebRequestTest, APostIsNeverRepeatedWhateverConnectionsLieIdle) {
  // Answers a GET and keeps its connection. Takes a purchase and hangs up, as a gateway that restarts does.
  const Peer gateway = Peer::Tcp();
  gateway.Listen();
  const std::string url = Format("http://127.0.0.1:{}/", gateway.Port());
  std::atomic<int> purchases = 0;
  const auto serve = [&](const Peer& connection) {
    try {
      // Each GET is answered and the connection kept. The first POST ends the loop and is counted,
      // and the connection closes without an answer when its thread ends.
      while (connection.ReadUntil("\r\n\r\n").starts_with("GET")) {
        connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
      }
      ++purchases;
    } catch (const std::exception&) {
      // The client has closed it.
    }
  };
  const std::jthread acceptor([&] {
    std::vector<std::jthread> connections;
    try {
      while (true) connections.emplace_back(serve, gateway.Accept());
    } catch (const std::system_error&) {
      // The test is over.
    }
  });
  // Declared last, so it runs first: quitting ends the connection threads, and the closed listener
  // ends the accepting loop. Otherwise joining the acceptor would wait forever.
  const ScopeExit stop([&] { Engine::Quit(), gateway.StopListening(); });

  for (const std::string& target : {url, server.Url("/go?to=" + url)}) {
    // Leaves an idle connection to the gateway, which the POST could be tempted to take and then
    // repeat on a new one.
    ASSERT_TRUE(Send({.url = url}).Succeeded());
    EXPECT_EQ(Send({.url = target, .postBody = "buy"}).outcome, WebOutcome::TransportFailure);
    // Reads the count and resets it for the next round. A repeated POST would make it 2.
    EXPECT_EQ(purchases.exchange(0), 1) << target;
  }
}

TEST_F(WebRequestTest, ASlowLookUpHoldsUpNobodyNorTheQuitAndItsRequestIsNotSentLate) {
  NameServer names;
  const Peer host = Peer::Tcp();
  host.Listen();
  const auto post = [&](const char* name) {
    return WebRequestOptions{.url = Format("http://{}.test:{}/", name, host.Port()), .postBody = "buy"};
  };
  const auto held = std::make_shared<int>();
  {
    const WebRequest dropped({.url = post("dropped").url, .sink = [held](ByteView) {}});
    StepUntil([&] { return names.Questions() == 2; });
  }
  // The sink's copy of `held` is gone, so the dropped request was let go while its look-up was
  // still unanswered.
  StepUntil([&] { return held.use_count() == 1; });
  WebRequestOptions timed = post("timed"), stalled = post("stalled");
  timed.timeout = stalled.lowSpeedLimit.window = 50ms;
  EXPECT_THAT(Send(timed).error, HasSubstr("timed out"));
  EXPECT_THAT(Send(stalled).error, HasSubstr("stalled"));
  EXPECT_TRUE(Send({.url = server.Url("/port")}).Succeeded());

  names.Answer();
  const WebRequest sent(post("sent"));
  // Had a request that was dropped or timed out still been sent once its name was answered, its
  // connection could have come first, with another host.
  EXPECT_THAT(host.Accept().ReadUntil("buy"), HasSubstr("Host: sent.test"));  // The first to arrive.

  names.Answer(false);
  const WebRequest waiting({.url = "http://waiting.test/"});
  // Five names at two questions each: dropped, timed, stalled, sent and waiting. The request to
  // the fixture's server goes by address and asks nothing.
  StepUntil([&] { return names.Questions() == 10; });
  const auto start = Clock::now();
  Engine::Quit();
  EXPECT_LT(Clock::now() - start, 5s);  // The name server stays silent for longer than this.
  EXPECT_THROW(waiting.Completion().Result(), CancelledError);
}

TEST_F(WebRequestTest, ReusesItsConnectionAndNeedsNoFrames) {
  std::set<std::string> ports;
  // Runs off the test's thread and blocks in Wait(), so the requests have to complete without
  // anyone stepping frames. The join comes at once, and `ports` can be read afterwards without a
  // lock.
  std::jthread([&] {
    for (int i = 0; i < 3; ++i) {
      const WebRequest request({.url = server.Url("/port")});
      request.Wait({});
      ports.emplace(request.Response().Text());
    }
  }).join();
  EXPECT_EQ(ports.size(), 1U);
}

TEST_F(WebRequestTest, IsAbortedByDestructionAndByQuitting) {
  std::optional<WebRequest> dropped(std::in_place, WebRequestOptions{.url = server.Url("/silent")});
  const WebRequest kept({.url = server.Url("/silent")});
  // Taken before the request is destroyed, to show that its completion outlives it and ends as
  // cancelled.
  const Task<> wait = dropped->Completion();
  // Both answers must be under way, or the drop would not test the end of a running transfer.
  StepUntil([&] { return streams == 2; });

  dropped.reset();
  EXPECT_THROW(wait.Result(), CancelledError);
  StepUntil([&] { return streams == 1; });

  Engine::Quit();
  EXPECT_THROW(kept.Completion().Result(), CancelledError);
  // A request made after the quit does not succeed, and its response can be read at once without
  // waiting.
  EXPECT_FALSE(WebRequest({.url = server.Url("/port")}).Response().Succeeded());
}

}  // namespace
}  // namespace Ovra::Testing
