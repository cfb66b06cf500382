#pragma once

#include <memory>

#include "platform/io/web_exchange.h"

// The one thread that runs all web requests. The first request starts it, and quitting joins it. Any thread.
namespace Ovra::Detail {

void SubmitToWebThread(std::shared_ptr<WebExchange> exchange);

// Has it notice at once that an exchange was aborted.
void WakeWebThread();

}  // namespace Ovra::Detail
