#pragma once

#include <functional>
#include <string>

#include "net/http.h"

namespace Assets::AOTScript::Http {

// Posts to the game's servers. Unless it is cancelled, a request ends in exactly one of its callbacks, either of which
// may be missing. Quitting drops those in flight. `showWait` has no effect. Main thread only, but for `CancelRequest`.
class HttpRequest {
 public:
  using SuccessCallback = std::function<void(const std::string& text)>;

  // `code` is the HTTP status, `HTTP::TransportFailureCode` or `NotStartedCode`.
  using ErrorCallback = std::function<void(int code)>;

  // The request had no data, or the application is quitting. This one is reported inside the sending call.
  static constexpr int NotStartedCode = -1;

  HttpRequest() = delete;

  // Sends `data` and the fields that identify the client, which override the caller's except for "uid".
  static int SendWithRequestId(std::string url, SuccessCallback success, StringTable data = {},
                               ErrorCallback errorCallback = nullptr, bool showWait = true,
                               int timeOut = HTTP::DefaultTimeOut, int contentType = HTTP::FormContent,
                               StringTable headers = {});
  static void Send(std::string url, SuccessCallback success, StringTable data = {},
                   ErrorCallback errorCallback = nullptr, bool showWait = true, int timeOut = HTTP::DefaultTimeOut,
                   int contentType = HTTP::FormContent, StringTable headers = {});

  // Sends `data` alone.
  static void ClearSend(std::string url, SuccessCallback success, StringTable data, bool showWait = true,
                        int contentType = HTTP::FormContent);

  // Drops the callbacks of a pending request, and answers whether there was one. The exchange itself runs on.
  static bool CancelRequest(int requestId);
};

}  // namespace Assets::AOTScript::Http
