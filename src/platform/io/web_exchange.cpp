/*
 * Moves an exchange from Running to either Done or Aborted under one mutex. The web thread ends it
 * through `Store`, which keeps the response and wakes `Wait`; the request ends it through `Abort`.
 * Whichever comes first stands, and the later one changes neither phase nor response.
 */
#include "platform/io/web_exchange.h"

#include "platform/base/error.h"

namespace Ovra::Detail {

bool WebExchange::IsDone() const {
  Lock lock(_mutex);
  return _phase == Phase::Done;
}

void WebExchange::Wait(const std::stop_token& stop) {
  Lock lock(_mutex);
  if (!_ended.wait(_mutex, stop, [this]() OVRA_REQUIRES(_mutex) { return _phase == Phase::Done; })) {
    throw CancelledError();
  }
}

WebResponse& WebExchange::Response() {
  if (!IsDone()) throw InvalidOperationError("The web request is not done yet.");
  // Handed out without the lock, since `Store` writes the response only while the phase is
  // Running.
  return _response;
}

bool WebExchange::Abort() {
  {
    Lock lock(_mutex);
    if (_phase == Phase::Done) return false;
    _phase = Phase::Aborted;
  }
  _completion.TrySetCancelled();
  return true;
}

bool WebExchange::IsAborted() const {
  Lock lock(_mutex);
  return _phase == Phase::Aborted;
}

void WebExchange::FeedSink(ByteView piece) {
  Lock lock(_mutex);  // Held across the call: the sink may borrow what dies right after the request.
  if (_phase == Phase::Running) _options.sink(piece);
}

void WebExchange::Finish(WebResponse response) {
  // Stored first, so that whoever the completion resumes finds `Response` ready.
  Store(std::move(response));
  _completion.TrySetResult();
}

void WebExchange::Abandon() {
  Store({.error = "The application is quitting."});
  _completion.TrySetCancelled();
}

void WebExchange::Store(WebResponse response) {
  {
    Lock lock(_mutex);
    if (_phase != Phase::Running) return;
    _response = std::move(response);
    _phase = Phase::Done;
  }
  _ended.notify_all();
}

}  // namespace Ovra::Detail
