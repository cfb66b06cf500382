/*
 * Turns address text into checked mailboxes, and a mail's fields into header lines. ParseList cuts
 * the text at commas outside quotes and hands each piece to the private constructor, which splits
 * off the name and checks the mailbox. Names are stored as plain text and become encoded words
 * only when a header is written.
 */
#include "platform/io/mail.h"

#include <fmt/chrono.h>

#include <algorithm>
#include <ctime>

#include "platform/base/crypto.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"

namespace Ovra {
namespace {

constexpr std::string_view Fold = "\r\n ";

[[noreturn]] void ThrowNotAnAddress() { throw FormatError("The text is not a valid mail address."); }

// Whether `text` is words of ASCII letters, digits and `symbols`, joined by single dots.
bool IsDottedWords(std::string_view text, std::string_view symbols) {
  const auto isAllowed = [symbols](unsigned char c) {
    return c == '.' || (c < 0x80 && IsLetterOrDigit(c)) || symbols.find(static_cast<char>(c)) != std::string_view::npos;
  };
  return !text.empty() && std::ranges::all_of(text, isAllowed) && text.front() != '.' && text.back() != '.' &&
         text.find("..") == std::string_view::npos;
}

bool IsMailbox(std::string_view text) {
  // Splits at the first at sign. A second one lands in the domain, whose symbols do not include
  // it, so the text is refused.
  const std::size_t at = text.find('@');
  return at != std::string_view::npos && IsDottedWords(text.substr(0, at), "!#$%&'*+-/=?^_`{|}~") &&
         IsDottedWords(text.substr(at + 1), "-_");
}

bool HasUnquotedAtSign(std::string_view text) {
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == '@' && !quoted) return true;
  }
  return false;
}

// RFC 2047. In this form no text can end its header, whatever it holds.
std::string EncodeWords(std::string_view text) {
  // 39 bytes become 52 Base64 characters, 64 with the markers and 73 after "Subject: ". A 40th
  // byte would make it 77.
  constexpr std::size_t MaxWordSize = 39;  // Keeps "Subject: " and a word within 76 columns.
  const std::string valid = ToValidUtf8(text);
  std::string words;
  for (ByteView rest = AsBytes(valid); !rest.empty();) {
    // The cut moves back while the next word would begin with a continuation byte. In valid UTF-8
    // that is three steps at most, so each round still takes at least 36 bytes.
    std::size_t size = std::min(rest.size(), MaxWordSize);
    while (size < rest.size() && (rest[size] & 0xC0) == 0x80) --size;  // A word holds whole characters.
    words += Format("{}=?utf-8?B?{}?=", words.empty() ? "" : Fold, ToBase64(rest.first(size)));
    rest = rest.subspan(size);
  }
  return words;
}

}  // namespace

MailAddress::MailAddress(std::string_view text) {
  text = Trim(text);
  // The last bracket counts, so a name may itself contain one.
  if (const std::size_t bracket = text.rfind('<'); bracket != std::string_view::npos && text.ends_with('>')) {
    const std::string_view name = Trim(text.substr(0, bracket));
    text = text.substr(bracket + 1, text.size() - bracket - 2);
    // A name that merely repeats the mailbox is let through.
    if (HasUnquotedAtSign(name) && name != text) ThrowNotAnAddress();  // Another address must not pass for a name.
    _name = Trim(name, "\"");
  }
  if (!IsMailbox(text)) ThrowNotAnAddress();
  _mailbox = Format("<{}>", text);
}

MailAddress MailAddress::Parse(std::string_view text) {
  const std::vector<MailAddress> addresses = ParseList(text);
  if (addresses.size() != 1) ThrowNotAnAddress();
  return addresses.front();
}

std::vector<MailAddress> MailAddress::ParseList(std::string_view text) {
  std::vector<MailAddress> addresses;
  std::size_t begin = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Checked before any trimming, and here alone: the constructor does not look for line breaks
    // in a name.
    if (text[i] == '\r' || text[i] == '\n') ThrowNotAnAddress();
    if (text[i] == '"') quoted = !quoted;
    if (text[i] != ',' || quoted) continue;
    // An empty piece, as in "a@b,,c@d" or after a trailing comma, throws, since it is no mailbox.
    addresses.push_back(MailAddress(text.substr(begin, i - begin)));
    begin = i + 1;
  }
  if (quoted) ThrowNotAnAddress();
  addresses.push_back(MailAddress(text.substr(begin)));
  return addresses;
}

std::string MailAddress::ToHeaderText() const {
  return _name.empty() ? _mailbox : Format("{}{}{}", EncodeWords(_name), Fold, _mailbox);
}

std::vector<std::string> Mail::Headers() const {
  std::string recipients;
  for (const MailAddress& address : to) {
    // The fold follows the comma, so each further recipient starts on a continuation line.
    if (!recipients.empty()) recipients += Format(",{}", Fold);
    recipients += address.ToHeaderText();
  }
  std::vector headers{Format("Date: {:%a, %d %b %Y %H:%M:%S} +0000", fmt::gmtime(std::time(nullptr))),
                      "From: " + from.ToHeaderText(), "To: " + recipients};
  if (copyTo) headers.push_back("Cc: " + copyTo->ToHeaderText());
  if (!subject.empty()) headers.push_back("Subject: " + EncodeWords(subject));
  return headers;
}

}  // namespace Ovra
