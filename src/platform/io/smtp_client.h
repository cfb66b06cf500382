#pragma once

#include <chrono>
#include <string>

#include "platform/io/mail.h"

namespace Ovra {

struct SmtpSettings {
  std::string host;  // An IPv6 address stands in brackets.
  int port = 25;

  // Sends neither login nor mail before STARTTLS has succeeded with a certificate that is valid for `host`. Trust comes
  // from the system, and from the file that the environment variable SSL_CERT_FILE names.
  bool requireTls = true;

  std::string userName;
  std::string password;

  // How long the server may take to let the client in, and then to answer or to take more of the mail.
  std::chrono::seconds timeout{30};
};

// Hands mail to one server, over a new connection each time. Any thread.
class SmtpClient {
 public:
  // Throws ArgumentError for an impossible host or port.
  explicit SmtpClient(SmtpSettings settings);

  // Blocks until the server has accepted the mail for all its recipients. Otherwise throws IoError, with the
  // server's words if it refused. The look-up of the host's name counts within the time-out to let the client in.
  void Send(const Mail& mail) const;

 private:
  SmtpSettings _settings;
};

}  // namespace Ovra
