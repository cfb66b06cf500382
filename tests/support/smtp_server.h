#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/json.h"
#include "support/certificate.h"
#include "support/temp_folder.h"

namespace Ovra::Testing {

// Runs smtp_server.py, which says what it accepts, for as long as this object lives.
class SmtpServer {
 public:
  // Offers STARTTLS with a fresh self-signed certificate for `certifiedAddress`, unless that is empty.
  explicit SmtpServer(const std::string& certifiedAddress = "127.0.0.1");

  int Port() const { return _port; }

  // Makes this process trust the certificate.
  void Trust() const { _certificate->Trust(); }

  // Lets it answer the mails with the subject "held".
  void Release() const { PutFile(_folder.Path() / "released", ""); }

  // The logins and mails so far.
  std::vector<Json> Events() const;

 private:
  TempFolder _folder;
  std::optional<Certificate> _certificate;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> _input{nullptr, &pclose};  // Closing it ends the server.
  int _port = 0;
};

}  // namespace Ovra::Testing
