#include "platform/io/curl_library.h"

#include <curl/curl.h>

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace Ovra::Detail {

void InitializeCurl() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) throw IoError(Format("Cannot start libcurl: {}", curl_easy_strerror(result)));
}

}  // namespace Ovra::Detail
