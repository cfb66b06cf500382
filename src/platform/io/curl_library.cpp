/*
 * Starts libcurl once for the process, then sets certificate checks and preset addresses on a
 * handle, turning a refused option into an IoError.
 */
#include "platform/io/curl_library.h"

#include <curl/curl.h>

#include <cstdlib>
#include <new>

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace Ovra::Detail {

void InitializeCurl() {
  // A failed start is kept too, so later calls throw again without a new try.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) throw IoError(Format("Cannot start libcurl: {}", curl_easy_strerror(result)));
}

void RequireTrustedPeer(void* easy) {
  const auto set = [easy](CURLoption option, auto value) {
    const CURLcode result = curl_easy_setopt(easy, option, value);
    if (result != CURLE_OK) throw IoError(Format("Cannot set up TLS: {}", curl_easy_strerror(result)));
  };
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* authorities = std::getenv("SSL_CERT_FILE")) set(CURLOPT_CAINFO, authorities);
}

void UseAddresses(void* easy, CurlList& list, const std::string& host, int port,
                  const std::vector<std::string>& addresses) {
  if (addresses.empty()) return;
  std::string entry = Format("+{}:{}:", host, port);  // "+": they age as libcurl's own would.
  for (const std::string& address : addresses) {
    // A colon marks IPv6, which needs brackets: port 443 with a and b:c gives "+host:443:a,[b:c]"
    // once the last comma is popped.
    entry += address.find(':') == std::string::npos ? address + ',' : '[' + address + "],";
  }
  entry.pop_back();
  list.reset();
  Append(list, entry);
  // libcurl keeps this pointer without copying the texts, so the list must outlive the handle's
  // transfers.
  const CURLcode result = curl_easy_setopt(easy, CURLOPT_RESOLVE, list.get());
  if (result != CURLE_OK) throw IoError(Format("Cannot set up a request: {}", curl_easy_strerror(result)));
}

void CurlListDeleter::operator()(curl_slist* list) const { curl_slist_free_all(list); }

void Append(CurlList& list, const std::string& text) {
  curl_slist* const head = curl_slist_append(list.get(), text.c_str());
  if (!head) throw std::bad_alloc();
  // Only the first text makes a new head. Resetting to the head already held would free the list.
  if (!list) list.reset(head);
}

}  // namespace Ovra::Detail
