#include "platform/base/ip_address.h"

#include <arpa/inet.h>

#include <algorithm>

namespace Ovra {

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
  if (text.starts_with('[') && text.ends_with(']')) text = text.substr(1, text.size() - 2);
  const bool v6 = text.find(':') != std::string_view::npos;
  IpAddress address{Bytes(v6 ? 16 : 4)};
  if (inet_pton(v6 ? AF_INET6 : AF_INET, std::string(text).c_str(), address.bytes.data()) != 1) return std::nullopt;
  return address;
}

bool IpAddress::IsLoopback() const {
  return IsV4() ? bytes[0] == 127 : std::ranges::equal(bytes, in6addr_loopback.s6_addr);
}

bool IpAddress::IsV6LinkLocal() const { return !IsV4() && bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80; }

}  // namespace Ovra
