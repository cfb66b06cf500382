/*
 * Fetches the version record over HTTP and turns the callbacks of the request into one awaitable
 * result. The answer, an error and a cancellation all compete for the same completion source. An
 * answer's text is then read twice: strictly for the two numbers that decide acceptance, and
 * leniently for the whole record.
 */
#include "net/version_check_service.h"

#include "core/app_const.h"
#include "net/http_request.h"
#include "platform/async/completion_source.h"
#include "platform/base/format.h"
#include "platform/base/json.h"

namespace Assets::AOTScript {

using namespace Ovra;
using Http::HttpRequest;

namespace {

// What decides whether an answer is accepted. Both must be numbers, whatever the rest of the answer holds.
struct Verdict {
  int rcode = HttpDataVersion().rcode;
  int resver = HttpDataVersion().resver;

  void Fields(auto&& field) {
    field("rcode", rcode);
    field("resver", resver);
  }
};

}  // namespace

Task<HttpDataVersion> VersionCheckService::RequestAsync(std::stop_token cancellationToken) {
  // A token that is already cancelled ends the task before a request is sent.
  ThrowIfCancelled(cancellationToken);
  const CompletionSource<std::string> answer;
  const auto onAnswer = [answer](const std::string& text) { answer.TrySetResult(text); };
  const auto onError = [answer](int code) {
    answer.TrySetError(
        std::make_exception_ptr(InvalidOperationError(Format("Version request failed (code={0}).", code))));
  };
  const int requestId = HttpRequest::SendWithRequestId(AppConst::BuildVersionCheckUrl(), onAnswer,
                                                       {{"appChannel", std::to_string(AppConst::AppChannel)}}, onError);

  // Registered after the send because it needs the request's id. If the token was cancelled in
  // between, the callback runs right here, in the constructor.
  const std::stop_callback onCancel(cancellationToken, [requestId, answer] {
    HttpRequest::CancelRequest(requestId);
    answer.TrySetCancelled();
  });
  co_return ParseAnswer(co_await answer.GetTask());
}

HttpDataVersion VersionCheckService::ParseAnswer(std::string_view text) {
  const Json json = ParseJson(text);
  if (json.is_null()) throw InvalidOperationError("Version response is null.");
  Verdict verdict;
  ReadJson(json, verdict);
  // Tested before the version, so an answer with rcode 3 and resver 0 is reported as rejected with
  // its code, not as an invalid version.
  if (verdict.rcode != 0) {
    throw InvalidOperationError(Format("Version request was rejected (rcode={0}).", verdict.rcode));
  }
  if (verdict.resver <= 0) {
    throw InvalidOperationError(Format("Version response contains an invalid resver ({0}).", verdict.resver));
  }
  HttpDataVersion version;
  // Each member is read on its own, so one that does not fit does not keep the later ones from
  // being read.
  version.Fields([&](std::string_view name, auto& member) {
    try {
      ReadJsonMember(json, name, member);
    } catch (const JsonError&) {
      // The member keeps its default, which such a read leaves alone: the answer is the game's to judge.
    }
  });
  return version;
}

}  // namespace Assets::AOTScript
