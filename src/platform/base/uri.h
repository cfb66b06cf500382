#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Ovra {

// What the client needs to know of an absolute URI. Any thread.
struct Uri {
  std::string scheme;  // Lower case.
  std::string host;    // An IPv6 address keeps its brackets.
  int port = 0;        // 0 for the scheme's default port, written out or not.

  // None unless `text` is an absolute URI.
  static std::optional<Uri> Parse(std::string_view text);
};

// Whether `url` begins with that scheme, in any case, and "://".
bool HasScheme(std::string_view url, std::string_view scheme);
inline bool IsHttpUrl(std::string_view url) { return HasScheme(url, "http") || HasScheme(url, "https"); }

// With each byte but letters, digits and "-._~" as %XX, so that a name means itself as a segment of a URL's path.
std::string EscapePathSegment(std::string_view segment);

// The same for each segment of a path.
std::string EscapePath(std::string_view path);

// What a host reads a path as: each valid %XX becomes its byte.
std::string UnescapePath(std::string_view path);

// The escaped "file://" URI of a local path. Throws FormatError unless the path is absolute.
std::string ToFileUri(std::string_view path);

}  // namespace Ovra
