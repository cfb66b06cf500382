/*
 * Makes a short-lived key and certificate with the openssl command, and points SSL_CERT_FILE at
 * the certificate.
 */
#include "support/certificate.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/base/format.h"

namespace Ovra::Testing {

Certificate::Certificate(const std::string& address) {
  // The address goes into subjectAltName, where TLS clients look for an IP host.
  const std::string command = Format(
      "openssl req -x509 -newkey ed25519 -nodes -days 2 -subj /CN=test -addext subjectAltName=IP:{} "
      "-keyout '{}' -out '{}' 2>/dev/null",
      address, KeyPath().string(), Path().string());
  if (std::system(command.c_str()) != 0) throw std::runtime_error("Cannot make a certificate.");
}

void Certificate::Trust() const { setenv("SSL_CERT_FILE", Path().c_str(), 1); }

}  // namespace Ovra::Testing
