#include "platform/io/web_request.h"

#include <atomic>
#include <set>

#include "platform/base/format.h"
#include "platform/base/uri.h"
#include "support/engine_test.h"
#include "support/http_server.h"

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
