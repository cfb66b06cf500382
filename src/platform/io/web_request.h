#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async/task.h"
#include "platform/base/bytes.h"

namespace Ovra {
namespace Detail {
class WebExchange;
}

// A transfer that brings no byte of its body over a whole `window`, or fewer than `bytesPerSecond` would, has failed.
// The look-up and the connection have one window, and the wait for the headers of each answer another, in which only
// silence counts; those of the body begin once its headers are whole.
struct LowSpeedLimit {
  std::uint64_t bytesPerSecond = 0;
  std::chrono::milliseconds window{};  // Zero or less for no limit.
};

// What to ask for. Only "http://" and "https://" are served, and what begins on https is redirected only to https. A
// redirect to another origin takes no credentials along. TLS peers are always verified. Trust comes from the system,
// and from the file that the environment variable SSL_CERT_FILE names. No proxy is used. A body comes decoded from its
// content encoding (gzip, deflate, br or zstd), though no encoding is offered but in `headers`.
struct WebRequestOptions {
  std::string url;  // A blank in it is sent as "%20".

  // Makes the request a POST. That gets a new connection, and is sent at most once unless a redirect asks for more.
  std::optional<std::string> postBody;

  // Sent in this order. One that holds a line break fails the request before anything is sent.
  std::vector<std::pair<std::string, std::string>> headers;

  // For the whole exchange. Zero or less for none.
  std::chrono::milliseconds timeout{};

  // What the peer has to deliver for the transfer to go on.
  LowSpeedLimit lowSpeedLimit;

  // Lets `url` itself be a "file://" URL.
  bool allowFile = false;

  // A longer body fails the request. Nothing is allocated for bytes that have not arrived.
  std::uint64_t maxBodySize = 64 << 20;

  // Takes the body of a successful answer piece by piece, in place of `WebResponse::body`. It runs on the web thread,
  // and never after the request is done or destroyed. What it throws fails the request.
  std::function<void(ByteView)> sink;

  // Replaces the header of that name, whatever its case, or adds one.
  void SetHeader(std::string name, std::string value);
};

enum class WebOutcome {
  Success,    // A status of 2xx, or a file that was read.
  HttpError,  // Any other status.
  // No complete answer: a bad request, no connection, a time-out, a host too slow, a cut or oversized answer (also one
  // whose transfer ended inside the stream of its content encoding), or one in an encoding that cannot be decoded.
  TransportFailure,
};

struct WebResponse {
  WebOutcome outcome = WebOutcome::TransportFailure;
  int status = 0;     // 0 without one.
  std::string error;  // Empty on success.
  Bytes body;         // Also that of an HTTP error.

  bool Succeeded() const { return outcome == WebOutcome::Success; }
  std::string_view Text() const { return AsText(body); }
};

// One exchange, sent at construction and aborted by destruction. Whatever goes wrong ends up in the response.
//
// All requests run on one shared thread, which reuses connections and does not wait for frames. A request may be used
// on any thread, one at a time.
class WebRequest {
 public:
  explicit WebRequest(WebRequestOptions options);
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;
  ~WebRequest();

  bool IsDone() const;

  // To await, or to yield in a routine. Ends once the request is done, or with CancelledError if it was aborted first
  // or the application quits.
  Task<> Completion() const;

  // Blocks until the request is done. Throws CancelledError as soon as `stop` is requested. Not on the main thread.
  void Wait(const std::stop_token& stop) const;

  // Throws InvalidOperationError until the request is done.
  WebResponse& Response() const;

 private:
  std::shared_ptr<Detail::WebExchange> _exchange;
};

}  // namespace Ovra
