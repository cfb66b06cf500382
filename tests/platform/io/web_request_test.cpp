#include "platform/io/web_request.h"

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <set>

#include "platform/base/format.h"
#include "platform/base/scope_exit.h"
#include "platform/base/uri.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/test_peer.h"

namespace {

std::atomic<bool> nameServerIsSilent = false;
std::atomic<int> slowLookUps = 0;

}  // namespace

// Takes the place of the system's look-up in this program. A name in ".test" is the loopback address, and is slow.
extern "C" int getaddrinfo(const char* name, const char* service, const addrinfo* hints, addrinfo** result) {
  if (name && std::string_view(name).ends_with(".test")) {
    ++slowLookUps;
    nameServerIsSilent.wait(true);
    name = "127.0.0.1";
  }
  return reinterpret_cast<decltype(&getaddrinfo)>(dlsym(RTLD_NEXT, "getaddrinfo"))(name, service, hints, result);
}

namespace Ovra::Testing {
namespace {

using namespace std::chrono_literals;
using httplib::Request;
using httplib::Response;
using ::testing::HasSubstr;

class WebRequestTest : public EngineTest {
 protected:
  WebRequestTest() {
    auto& routes = server.Routes();
    routes.Get("/port", [](const Request& in, Response& out) { out.body = std::to_string(in.remote_port); });
    routes.Get("/broken", [](const Request&, Response& out) { out.status = 500, out.body = "sorry"; });
    routes.Get("/go", [](const Request& in, Response& out) { out.set_redirect(in.get_param_value("to")); });
    routes.Post("/go", [](const Request& in, Response& out) { out.set_redirect(in.get_param_value("to"), 307); });
    routes.Post("/echo", [](const Request& in, Response& out) {
      out.body =
          Format("{} {} {}", in.get_header_value_count("Content-Type"), in.get_header_value("Content-Type"), in.body);
    });
    Stream("/cut", [](httplib::DataSink& sink) { return sink.write("abc", 3) && false; });
    Stream("/endless", [](httplib::DataSink& sink) { return sink.write("0123456789", 10); });
    Stream("/silent", [](httplib::DataSink& sink) { return std::this_thread::sleep_for(5ms), sink.is_writable(); });
    server.Start();
  }

  void Stream(const std::string& path, std::function<bool(httplib::DataSink&)> next) {
    server.Routes().Get(path, [this, next](const Request&, Response& out) {
      ++streams;
      out.set_content_provider(
          1U << 30, "text/plain", [next](std::size_t, std::size_t, httplib::DataSink& sink) { return next(sink); },
          [this](bool) { --streams; });
    });
  }

  WebResponse Send(WebRequestOptions options) {
    const WebRequest request(std::move(options));
    Await(request.Completion());
    return request.Response();
  }

  std::atomic<int> streams = 0;
  HttpServer server;
};

TEST_F(WebRequestTest, PostsWithReplacedHeadersAndTellsHttpErrorsFromSuccess) {
  WebRequestOptions post{.url = server.Url("/echo"), .postBody = "{}"};
  post.SetHeader("Content-Type", "application/json");
  post.SetHeader("content-type", "text/x-mine");
  const WebResponse echo = Send(post);
  EXPECT_TRUE(echo.Succeeded());
  EXPECT_EQ(echo.Text(), "1 text/x-mine {}");

  const WebResponse broken = Send({.url = server.Url("/go?to=/broken"), .sink = [](ByteView) { ADD_FAILURE(); }});
  EXPECT_EQ(broken.outcome, WebOutcome::HttpError);
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.Text(), "sorry");
}

TEST_F(WebRequestTest, EndsWhatIsUnsafeOrIncompleteAsATransportFailure) {
  PutFile(Scratch() / "a secret", "secret");
  const std::string file = ToFileUri((Scratch() / "a secret").string());
  EXPECT_EQ(Send({.url = file, .allowFile = true}).Text(), "secret");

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
      {{.url = server.Url("/silent"), .stallLimit = 50ms}, "stalled"},
      {{.url = server.Url("/port"), .sink = [](ByteView) { throw IoError("No room."); }}, "No room."},
  };
  for (const auto& [options, error] : cases) {
    const WebResponse response = Send(options);
    EXPECT_EQ(response.outcome, WebOutcome::TransportFailure) << options.url;
    EXPECT_THAT(response.error, HasSubstr(error)) << options.url;
  }
}

TEST_F(WebRequestTest, SpeaksTlsOnlyToAPeerThatIsVouchedForUnderThatName) {
  const Certificate certificate;
  HttpServer peer(certificate);
  peer.Routes().Get("/", [](const httplib::Request&, httplib::Response& response) { response.body = "secure"; });
  peer.Start();
  EXPECT_THAT(Send({.url = peer.Url("/")}).error, HasSubstr("certificate"));

  certificate.Trust();
  EXPECT_EQ(Send({.url = peer.Url("/")}).Text(), "secure");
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

  for (const char* scheme : {"https", "HTTPS"}) {
    const std::string url = Format("{}://127.0.0.1:{}/go?to={}", scheme, secure.Port(), server.Url("/echo"));
    const WebResponse response = Send({.url = url, .postBody = "password"});
    EXPECT_EQ(response.outcome, WebOutcome::TransportFailure) << scheme;
    EXPECT_THAT(response.error, HasSubstr("\"http\"")) << scheme;
  }
}

TEST_F(WebRequestTest, AnAnswerCountsOnlyOnceItsHeadersAreWhole) {
  using enum WebOutcome;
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
      {"HTTP/1.1 503 Busy\r\nContent-Length: 9\r\n\r\ncut", HttpError},
  };
  const Peer listener = Peer::Tcp();
  listener.Listen();
  const std::string direct = Format("http://127.0.0.1:{}/", listener.Port());
  for (const auto& [answer, outcome] : cases) {
    for (const std::string& url : {direct, server.Url("/go?to=" + direct)}) {
      const WebRequest request({.url = url});
      const Peer connection = listener.Accept();
      connection.ReadUntil("\r\n\r\n");
      connection.Write(answer);
      connection.EndWriting();
      Await(request.Completion());
      EXPECT_EQ(request.Response().outcome, outcome) << url << ' ' << answer;
    }
  }
}

TEST_F(WebRequestTest, APostIsNeverRepeatedWhateverConnectionsLieIdle) {
  // Answers a GET and keeps its connection. Takes a purchase and hangs up, as a gateway that restarts does.
  const Peer gateway = Peer::Tcp();
  gateway.Listen();
  const std::string url = Format("http://127.0.0.1:{}/", gateway.Port());
  std::atomic<int> purchases = 0;
  const auto serve = [&](const Peer& connection) {
    try {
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
  const ScopeExit stop([&] { Engine::Quit(), gateway.StopListening(); });

  for (const std::string& target : {url, server.Url("/go?to=" + url)}) {
    ASSERT_TRUE(Send({.url = url}).Succeeded());
    EXPECT_EQ(Send({.url = target, .postBody = "buy"}).outcome, WebOutcome::TransportFailure);
    EXPECT_EQ(purchases.exchange(0), 1) << target;
  }
}

TEST_F(WebRequestTest, ASlowLookUpHoldsUpNobodyAndItsRequestIsNotSentLate) {
  setenv("no_proxy", "*", 1);
  const Peer host = Peer::Tcp();
  host.Listen();
  const auto post = [&](const char* name) {
    return WebRequestOptions{.url = Format("http://{}.test:{}/", name, host.Port()), .postBody = "buy"};
  };
  {
    nameServerIsSilent = true;
    const ScopeExit answer([] { nameServerIsSilent = false, nameServerIsSilent.notify_all(); });
    {
      const WebRequest dropped(post("dropped"));
      StepUntil([] { return slowLookUps == 1; });
    }
    WebRequestOptions timed = post("timed"), stalled = post("stalled");
    timed.timeout = stalled.stallLimit = 50ms;
    EXPECT_THAT(Send(timed).error, HasSubstr("timed out"));
    EXPECT_THAT(Send(stalled).error, HasSubstr("stalled"));
    EXPECT_TRUE(Send({.url = server.Url("/port")}).Succeeded());
  }
  for (int i = 0; i < 3; ++i) EXPECT_ERROR(host.Accept().ReadUntil("P"), std::exception, HasSubstr("ended early"));
}

TEST_F(WebRequestTest, ReusesItsConnectionAndNeedsNoFrames) {
  std::set<std::string> ports;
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
  const Task<> wait = dropped->Completion();
  StepUntil([&] { return streams == 2; });

  dropped.reset();
  EXPECT_THROW(wait.Result(), CancelledError);
  StepUntil([&] { return streams == 1; });

  Engine::Quit();
  EXPECT_THROW(kept.Completion().Result(), CancelledError);
  EXPECT_FALSE(WebRequest({.url = server.Url("/port")}).Response().Succeeded());
}

}  // namespace
}  // namespace Ovra::Testing
