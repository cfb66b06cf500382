#include "support/smtp_server.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/base/format.h"

namespace Ovra::Testing {

SmtpServer::SmtpServer(const std::string& certifiedAddress) {
  // The server's output goes through a named pipe, so reading the port waits for it to listen or to die.
  const std::filesystem::path output = _folder.Path() / "output";
  if (mkfifo(output.c_str(), 0600) != 0) throw std::runtime_error("Cannot make a pipe.");

  std::string command = Format("cd '{}' && exec >output && ", _folder.Path().string());
  if (!certifiedAddress.empty()) {
    command += Format(
        "openssl req -x509 -newkey ed25519 -nodes -days 2 -subj /CN=test -addext subjectAltName=IP:{} "
        "-keyout key.pem -out certificate.pem 2>/dev/null && ",
        certifiedAddress);
  }
  // Only the distribution's own Python sees its aiosmtpd.
  _input.reset(popen((command + "exec /usr/bin/python3 '" SMTP_SERVER_SCRIPT "'").c_str(), "we"));
  if (!_input || !(std::ifstream(output) >> _port)) throw std::runtime_error("The SMTP server did not start.");
}

void SmtpServer::Trust() const { setenv("SSL_CERT_FILE", (_folder.Path() / "certificate.pem").c_str(), 1); }

std::vector<Json> SmtpServer::Events() const {
  std::vector<Json> events;
  std::ifstream lines(_folder.Path() / "events");
  for (std::string line; std::getline(lines, line);) events.push_back(ParseJson(line));
  return events;
}

}  // namespace Ovra::Testing
