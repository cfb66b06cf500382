#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes.h"

// What a mail is made of. Any thread.
namespace Ovra {

// An address that is safe to put into a header or a command.
class MailAddress {
 public:
  // Takes `ann@example.org`, `Ann <ann@example.org>` or `"Lee, Ann" <ann@example.org>`. Only the name may go beyond
  // ASCII, and nothing may hold a line break. Throws FormatError, which never quotes the text.
  static MailAddress Parse(std::string_view text);

  // One or more, separated by commas.
  static std::vector<MailAddress> ParseList(std::string_view text);

  // In angle brackets, without the name.
  const std::string& Mailbox() const { return _mailbox; }

  // With the name, as a header shows it.
  std::string ToHeaderText() const;

 private:
  explicit MailAddress(std::string_view text);

  std::string _name;
  std::string _mailbox;
};

struct MailAttachment {
  std::string name;
  std::string mediaType;
  Bytes content;
};

struct Mail {
  MailAddress from;
  std::vector<MailAddress> to;
  std::optional<MailAddress> copyTo;
  std::string subject;
  std::string htmlBody;
  std::optional<MailAttachment> attachment;

  // The date, the addresses and the subject: ASCII, folded, and without the final line break.
  std::vector<std::string> Headers() const;
};

}  // namespace Ovra
