#include "support/http_server.h"

#include <atomic>

#include "platform/base/format.h"

namespace Ovra::Testing {
namespace {

// The server library builds its static tables during the first request. It is not instrumented, so ThreadSanitizer
// cannot see their guards, and reports a race if two first requests overlap. This makes one, alone.
void WarmUpOnce() {
  static std::atomic_flag begun;
  if (begun.test_and_set()) return;
  HttpServer server;
  server.Routes().Get("/", [](const httplib::Request&, httplib::Response& out) { out.set_content("x", "text/plain"); });
  server.Start();
  httplib::Client(server.Url()).Get("/?a=b");
}

}  // namespace

HttpServer::HttpServer(std::unique_ptr<httplib::Server> server)
    : _server(std::move(server)), _port(_server->bind_to_any_port("127.0.0.1")) {
  _server->set_keep_alive_timeout(1);  // Stopping waits for idle connections.
}

HttpServer::HttpServer(const Certificate& certificate)
    : HttpServer(std::make_unique<httplib::SSLServer>(certificate.Path().c_str(), certificate.KeyPath().c_str())) {}

void HttpServer::Start() {
  WarmUpOnce();
  _thread = std::thread([this] { _server->listen_after_bind(); });
  while (!_server->is_running()) std::this_thread::yield();  // An earlier stop would go unnoticed.
}

void HttpServer::Stop() {
  if (!_thread.joinable()) return;
  _server->stop();
  _thread.join();
}

std::string HttpServer::Url(const std::string& path) const {
  return Format("{}://127.0.0.1:{}{}", dynamic_cast<httplib::SSLServer*>(_server.get()) ? "https" : "http", _port,
                path);
}

}  // namespace Ovra::Testing
