#pragma once

#include <memory>
#include <string>
#include <vector>

struct curl_slist;

namespace Ovra::Detail {

// Call before any other use of libcurl. Only the first call does anything. Any thread. Throws IoError.
void InitializeCurl();

// The one TLS policy: a peer needs a certificate for its name, vouched for by the system or by the file that the
// environment variable SSL_CERT_FILE names. Takes a `CURL*`. Throws IoError.
void RequireTrustedPeer(void* easy);

struct CurlListDeleter {
  void operator()(curl_slist* list) const;
};

// A list of texts as libcurl takes it. The empty one is null.
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

void Append(CurlList& list, const std::string& text);

// Tells libcurl to connect to these addresses for `host` and `port` in place of looking the name up, which it could not
// stop. Takes a `CURL*`. Throws IoError.
void UseAddresses(void* easy, CurlList& list, const std::string& host, int port,
                  const std::vector<std::string>& addresses);

}  // namespace Ovra::Detail
