#include "platform/io/curl_library.h"

#include <curl/curl.h>

#include <new>

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace Ovra::Detail {

void InitializeCurl() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) throw IoError(Format("Cannot start libcurl: {}", curl_easy_strerror(result)));
}

void CurlListDeleter::operator()(curl_slist* list) const { curl_slist_free_all(list); }

void Append(CurlList& list, const std::string& text) {
  curl_slist* const head = curl_slist_append(list.get(), text.c_str());
  if (!head) throw std::bad_alloc();
  if (!list) list.reset(head);
}

}  // namespace Ovra::Detail
