#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/mono_singleton.h"
#include "net/string_table.h"

namespace Assets::AOTScript::Http {

enum class HTTP_REQUEST_TYPE : std::int32_t { Get = 0, Post = 1 };

// Runs single HTTP and HTTPS exchanges, any number at once. Destroying it aborts those in flight, without a callback.
// A POST is repeated only if a redirect asks for it. Its log lines hide secrets: see "net/hide_secrets.h". Main thread
// only.
class HTTP final : public MonoSingleton<HTTP> {
 public:
  // `text` is the body, decoded from its content encoding, in UTF-8 with U+FFFD for each invalid byte.
  using SuccessResponse = std::function<void(const std::string& text, const std::string& url)>;

  // `code` is the HTTP status, or `TransportFailureCode` if no whole answer came.
  using ErrorResponse =
      std::function<void(int code, const std::string& error, const std::string& url, const StringTable& data)>;

  static constexpr int TransportFailureCode = 0;
  static constexpr int DefaultTimeOut = 10;

  // For `contentType`. Every value but the second posts a form.
  static constexpr int FormContent = 0;
  static constexpr int JsonContent = 1;

  // Starts a request that calls exactly one of its two callbacks in a later frame. A POST without data is refused with
  // false. A GET ignores `contentType` and `headers`. `timeOut` is in seconds, 0 for none. Throws ArgumentNullError for
  // a missing callback.
  bool Request(HTTP_REQUEST_TYPE type, std::string url, SuccessResponse successResponse, ErrorResponse errorResponse,
               StringTable data = {}, int timeOut = DefaultTimeOut, int contentType = FormContent,
               StringTable headers = {});

  // The query of a GET: "key=value" pairs joined by "&". Only the values are escaped.
  static std::string FormatFormData(const StringTable& data);

 private:
  static Ovra::Routine _Request(HTTP_REQUEST_TYPE type, std::string url, SuccessResponse successResponse,
                                ErrorResponse errorResponse, StringTable data, int timeOut, int content_type,
                                StringTable headers);
};

}  // namespace Assets::AOTScript::Http
