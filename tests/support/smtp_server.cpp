#include "support/smtp_server.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "platform/base/format.h"

namespace Ovra::Testing {

SmtpServer::SmtpServer(const std::string& certifiedAddress) {
  // The server's output goes through a named pipe, so reading the port waits for it to listen or to die.
  const std::filesystem::path output = _folder.Path() / "output";
  if (mkfifo(output.c_str(), 0600) != 0) throw std::runtime_error("Cannot make a pipe.");

  // Only the distribution's own Python sees its aiosmtpd.
  std::string command =
      Format("cd '{}' && exec >output /usr/bin/python3 '{}'", _folder.Path().string(), SMTP_SERVER_SCRIPT);
  if (!certifiedAddress.empty()) {
    _certificate.emplace(certifiedAddress);
    command += Format(" '{}' '{}'", _certificate->Path().string(), _certificate->KeyPath().string());
  }
  _input.reset(popen(command.c_str(), "we"));
  if (!_input || !(std::ifstream(output) >> _port)) throw std::runtime_error("The SMTP server did not start.");
}

std::vector<Json> SmtpServer::Events() const {
  std::vector<Json> events;
  std::ifstream lines(_folder.Path() / "events");
  // A line without its end is still being written.
  for (std::string line; std::getline(lines, line) && !lines.eof();) events.push_back(ParseJson(line));
  return events;
}

}  // namespace Ovra::Testing
