/*
 * Hands each request to the web thread at construction, and forwards the other calls to the
 * exchange that both hold.
 */
#include "platform/io/web_request.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/io/web_exchange.h"
#include "platform/io/web_thread.h"

namespace Ovra {

void WebRequestOptions::SetHeader(std::string name, std::string value) {
  // Setting "accept" where "Accept" stands replaces the name and value in place, so the order of
  // sending stays.
  const auto known =
      std::ranges::find_if(headers, [&](const auto& header) { return EqualsIgnoreCase(header.first, name); });
  (known == headers.end() ? headers.emplace_back() : *known) = {std::move(name), std::move(value)};
}

WebRequest::WebRequest(WebRequestOptions options)
    : _exchange(std::make_shared<Detail::WebExchange>(std::move(options))) {
  Detail::SubmitToWebThread(_exchange);
}

WebRequest::~WebRequest() {
  // Without the wake, the web thread would notice the abort only when its poll next returns.
  if (_exchange->Abort()) Detail::WakeWebThread();
}

bool WebRequest::IsDone() const { return _exchange->IsDone(); }
Task<> WebRequest::Completion() const { return _exchange->Completion(); }
void WebRequest::Wait(const std::stop_token& stop) const { _exchange->Wait(stop); }
WebResponse& WebRequest::Response() const { return _exchange->Response(); }

}  // namespace Ovra
