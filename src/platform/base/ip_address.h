#pragma once

#include <optional>
#include <string_view>

#include "platform/base/bytes.h"

namespace Ovra {

// An IPv4 or IPv6 address. Any thread.
struct IpAddress {
  Bytes bytes;  // 4 or 16, in network order.

  // None unless `text` is an address. One of IPv6 may stand in brackets.
  static std::optional<IpAddress> Parse(std::string_view text);

  bool IsV4() const { return bytes.size() == 4; }
  bool IsLoopback() const;
  bool IsV6LinkLocal() const;
};

}  // namespace Ovra
