#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <utility>

#include "platform/async/completion_source.h"
#include "platform/base/mutex.h"
#include "platform/io/web_request.h"

namespace Ovra::Detail {

// What a `WebRequest` shares with the web thread. Any thread.
class WebExchange {
 public:
  explicit WebExchange(WebRequestOptions options) : _options(std::move(options)) {}

  const WebRequestOptions& Options() const { return _options; }

  // For the request.
  bool IsDone() const;
  Task<> Completion() const { return _completion.GetTask(); }
  void Wait(const std::stop_token& stop);
  WebResponse& Response();

  // False if it was done already. Waits for a call of the sink that is in progress.
  bool Abort();

  // For the web thread.
  bool IsAborted() const;
  void FeedSink(ByteView piece);
  void Finish(WebResponse response);

  // Ends it because the application quits.
  void Abandon();

 private:
  enum class Phase { Running, Done, Aborted };

  void Store(WebResponse response);

  const WebRequestOptions _options;
  const CompletionSource<> _completion;

  mutable Mutex _mutex;
  std::condition_variable_any _ended;
  Phase _phase OVRA_GUARDED_BY(_mutex) = Phase::Running;
  WebResponse _response;  // The request's alone once it is done.
};

}  // namespace Ovra::Detail
