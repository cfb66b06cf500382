/*
 * Splits URIs with libcurl's parser, and escapes and unescapes paths byte by byte without it.
 * Escaping works on the bytes of UTF-8, so one character may become several %XX groups. All
 * results are copies, and nothing is shared between calls.
 */
#include "platform/base/uri.h"

#include <curl/curl.h>

#include <charconv>
#include <cstdint>
#include <memory>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"

namespace Ovra {
namespace {

// A part that the URL lacks leaves the pointer null and gives the empty text. Otherwise curl
// allocates the text, and it must go back through `curl_free`.
std::string Piece(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  curl_url_get(url, which, &text, flags);
  const std::unique_ptr<char, decltype(&curl_free)> owner(text, &curl_free);
  return text ? text : "";
}

bool IsUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Each byte but the unreserved ones and those `kept` as %XX.
std::string Escape(std::string_view text, std::string_view kept) {
  constexpr std::string_view Digits = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (IsUnreserved(c) || kept.find(c) != std::string_view::npos) {
      escaped += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      // The upper four bits come first: "é", which is C3 A9 in UTF-8, becomes "%C3%A9".
      escaped.append({'%', Digits[byte >> 4], Digits[byte & 0xF]});
    }
  }
  return escaped;
}

}  // namespace

std::optional<Uri> Uri::Parse(std::string_view text) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  // The C string handed to curl would end at a null character, and the rest would go unnoticed.
  // The flag admits schemes that curl itself cannot transfer.
  if (text.find('\0') != std::string_view::npos ||
      curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  return Uri{.scheme = Piece(url.get(), CURLUPART_SCHEME),
             .host = Piece(url.get(), CURLUPART_HOST),
             .port = ParseDigits<int>(Piece(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)).value_or(0)};
}

bool HasScheme(std::string_view url, std::string_view scheme) {
  const std::size_t end = url.find("://");
  return end != std::string_view::npos && EqualsIgnoreCase(url.substr(0, end), scheme);
}

std::string EscapePathSegment(std::string_view segment) { return Escape(segment, ""); }

std::string EscapePath(std::string_view path) { return Escape(path, "/"); }

std::string UnescapePath(std::string_view path) {
  std::string plain;
  for (std::size_t i = 0; i < path.size(); ++i) {
    std::uint8_t byte = 0;
    const char* const digits = path.data() + i + 1;
    // Both digits must exist and be hexadecimal, or the percent sign stays as it is, as in "%4G".
    // Decoded bytes are not read again, so "%2541" becomes "%41".
    if (path[i] == '%' && i + 2 < path.size() && std::from_chars(digits, digits + 2, byte, 16).ptr == digits + 2) {
      plain += static_cast<char>(byte);
      i += 2;
    } else {
      plain += path[i];
    }
  }
  return plain;
}

std::string ToFileUri(std::string_view path) {
  if (!path.starts_with('/')) throw FormatError(Format("'{}' is not an absolute path.", path));
  return "file://" + EscapePath(path);
}

}  // namespace Ovra
