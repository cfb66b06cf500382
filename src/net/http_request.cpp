/*
 * Gives each request an id and keeps its callbacks in a locked map while HTTP runs the exchange.
 * An answer, a failure, a cancellation and the loss of the runner all try to take the entry out of
 * the map, and the first one wins: the others find nothing and do nothing. That is what keeps a
 * request from ending twice.
 */
#include "net/http_request.h"

#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/app_const.h"
#include "core/game_log.h"
#include "platform/async/main_thread.h"
#include "platform/base/immortal.h"
#include "platform/engine/application.h"

namespace Assets::AOTScript::Http {
namespace {

using namespace Ovra;
using Logging::GameLog;

struct RequestContext {
  HttpRequest::SuccessCallback Success;
  HttpRequest::ErrorCallback Error;
};

// Never destroyed: a cancellation may come from a static's destructor.
Mutex& _requestLock = MakeImmortal<Mutex>();
auto& _pendingRequests OVRA_GUARDED_BY(_requestLock) = MakeImmortal<std::unordered_map<int, RequestContext>>();
std::atomic<int> _requestIdSeed = 0;

// The seed is raised before use, so the first id is 1. The atomic step gives each thread its own
// id even before the lock is taken.
int AddPending(RequestContext context) {
  const int requestId = ++_requestIdSeed;
  Lock lock(_requestLock);
  _pendingRequests.emplace(requestId, std::move(context));
  return requestId;
}

// Whoever takes a request ends it, outside the lock.
std::optional<RequestContext> TakePending(int requestId) {
  // Finding and removing are one step under the lock, so of two threads racing for an id only one
  // gets the callbacks. They run after the lock is released and may therefore send or cancel other
  // requests.
  Lock lock(_requestLock);
  const auto entry = _pendingRequests.extract(requestId);
  return entry ? std::optional(std::move(entry.mapped())) : std::nullopt;
}

// The entry is used up even if there is no callback to call. After a cancellation there is no
// entry, and the answer is dropped.
void _SuccessCallback(int requestId, const std::string& json) {
  if (const auto context = TakePending(requestId); context && context->Success) context->Success(json);
}

void CompleteRequestWithError(int requestId, int code) {
  if (const auto context = TakePending(requestId); context && context->Error) context->Error(code);
}

// For when the runner lets go of a request. If it is still pending, the runner was destroyed, and nobody must be left
// waiting. The outcome comes in the next frame, not from the middle of a destruction.
void EndIfAbandoned(int requestId) {
  if (Application::IsQuitting()) {
    // Discards the callbacks without calling them.
    TakePending(requestId);
  } else {
    // This is posted after a normal end too. By then the entry is gone, so it has no effect.
    MainThread::Post([requestId] { CompleteRequestWithError(requestId, HTTP::TransportFailureCode); });
  }
}

StringTable _AddCommonData(StringTable data) {
  data.Set("device", std::to_string(AppConst::curPlatform()));
  if (!data.Contains("uid")) data.Set("uid", AppConst::UserID());
  data.Set("oaid", AppConst::oaid);
  data.Set("androidid", AppConst::androidid);
  data.Set("gameid", "1002");
  data.Set("appver", AppConst::AppVersion);
  data.Set("resver", std::to_string(AppConst::ResVersion()));
  data.Set("test", AppConst::IsTestPackage ? "true" : "false");
  return data;
}

void _Send(int requestId, std::string url, StringTable data, int timeOut, int contentType, StringTable headers) {
  // Lives as long as the last copy of `onSuccess`, so it fires when the runner drops that
  // callback, whether the request ended or was aborted. It is shared because std::function must be
  // able to copy what it holds.
  const auto whenDropped = std::make_shared<Disposable>([requestId] { EndIfAbandoned(requestId); });
  const auto onSuccess = [requestId, whenDropped](const std::string& text, auto&&) {
    _SuccessCallback(requestId, text);
  };
  const auto onError = [requestId](int code, auto&&...) { CompleteRequestWithError(requestId, code); };

  const Ref<HTTP> runner = HTTP::Instance();
  GameLog::Log("Http", runner ? runner->ToString() : "");
  if (!runner || !runner->Request(HTTP_REQUEST_TYPE::Post, std::move(url), onSuccess, onError, std::move(data), timeOut,
                                  contentType, std::move(headers))) {
    // Takes the entry at once, so that the EndIfAbandoned set off when the lambdas go away finds
    // nothing to report. The error callback thus runs before the sender has received its id.
    CompleteRequestWithError(requestId, HttpRequest::NotStartedCode);
  }
}

}  // namespace

int HttpRequest::SendWithRequestId(std::string url, SuccessCallback success, StringTable data,
                                   ErrorCallback errorCallback, bool /*showWait*/, int timeOut, int contentType,
                                   StringTable headers) {
  StringTable fields = _AddCommonData(std::move(data));  // First, so that its failure leaves nothing pending.
  const int requestId = AddPending({.Success = std::move(success), .Error = std::move(errorCallback)});
  _Send(requestId, std::move(url), std::move(fields), timeOut, contentType, std::move(headers));
  return requestId;
}

void HttpRequest::Send(std::string url, SuccessCallback success, StringTable data, ErrorCallback errorCallback,
                       bool showWait, int timeOut, int contentType, StringTable headers) {
  SendWithRequestId(std::move(url), std::move(success), std::move(data), std::move(errorCallback), showWait, timeOut,
                    contentType, std::move(headers));
}

// Without an error callback a failure is only logged, and as no id is returned, the request cannot
// be cancelled. No common fields are added, so empty `data` stays empty and the POST is refused.
void HttpRequest::ClearSend(std::string url, SuccessCallback success, StringTable data, bool /*showWait*/,
                            int contentType) {
  const int requestId = AddPending({.Success = std::move(success)});
  _Send(requestId, std::move(url), std::move(data), HTTP::DefaultTimeOut, contentType, {});
}

// The callbacks and whatever they captured are destroyed on the calling thread, after the lock is
// released.
bool HttpRequest::CancelRequest(int requestId) { return TakePending(requestId).has_value(); }

}  // namespace Assets::AOTScript::Http
