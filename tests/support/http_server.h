#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "support/certificate.h"

namespace Ovra::Testing {

// A real HTTP server on a loopback port that the system chooses. Add the routes, then `Start`. Handlers run on the
// server's own threads.
class HttpServer {
 public:
  HttpServer() : HttpServer(std::make_unique<httplib::Server>()) {}
  explicit HttpServer(const Certificate& certificate);  // HTTPS.
  ~HttpServer() { Stop(); }

  httplib::Server& Routes() { return *_server; }
  void Start();
  void Stop();

  int Port() const { return _port; }

  // Known before `Start`. `path` is empty or begins with a slash.
  std::string Url(const std::string& path = "") const;

 private:
  explicit HttpServer(std::unique_ptr<httplib::Server> server);

  std::unique_ptr<httplib::Server> _server;
  int _port;
  std::thread _thread;
};

}  // namespace Ovra::Testing
