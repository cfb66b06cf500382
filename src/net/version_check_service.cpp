#include "net/version_check_service.h"

#include "core/app_const.h"
#include "net/http_request.h"
#include "platform/async/completion_source.h"
#include "platform/base/format.h"
#include "platform/base/json.h"

namespace Assets::AOTScript {

using namespace Ovra;
using Http::HttpRequest;

Task<HttpDataVersion> VersionCheckService::RequestAsync(std::stop_token cancellationToken) {
  ThrowIfCancelled(cancellationToken);
  const CompletionSource<std::string> answer;
  const auto onAnswer = [answer](const std::string& text) { answer.TrySetResult(text); };
  const auto onError = [answer](int code) {
    answer.TrySetError(
        std::make_exception_ptr(InvalidOperationError(Format("Version request failed (code={0}).", code))));
  };
  const int requestId = HttpRequest::SendWithRequestId(AppConst::BuildVersionCheckUrl(), onAnswer,
                                                       {{"appChannel", std::to_string(AppConst::AppChannel)}}, onError);

  const std::stop_callback onCancel(cancellationToken, [requestId, answer] {
    HttpRequest::CancelRequest(requestId);
    answer.TrySetCancelled();
  });
  co_return ParseAnswer(co_await answer.GetTask());
}

HttpDataVersion VersionCheckService::ParseAnswer(std::string_view text) {
  const Json json = ParseJson(text);
  if (json.is_null()) throw InvalidOperationError("Version response is null.");
  HttpDataVersion version;
  ReadJson(json, version);
  if (version.rcode != 0) {
    throw InvalidOperationError(Format("Version request was rejected (rcode={0}).", version.rcode));
  }
  if (version.resver <= 0) {
    throw InvalidOperationError(Format("Version response contains an invalid resver ({0}).", version.resver));
  }
  return version;
}

}  // namespace Assets::AOTScript
