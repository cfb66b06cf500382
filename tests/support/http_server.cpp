#include "support/http_server.h"

#include "platform/base/format.h"

namespace Ovra::Testing {

HttpServer::HttpServer(std::unique_ptr<httplib::Server> server)
    : _server(std::move(server)), _port(_server->bind_to_any_port("127.0.0.1")) {
  _server->set_keep_alive_timeout(1);  // Stopping waits for idle connections.
}

void HttpServer::Start() {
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
