#include "platform/io/smtp_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <new>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/base/uri.h"
#include "platform/io/curl_library.h"
#include "platform/io/name_lookup.h"

namespace Ovra {
namespace {

using Detail::CurlList;
using Detail::NameLookUp;

// Left to itself, libcurl prefers GSSAPI, and tries nothing else when that fails for want of a ticket.
constexpr const char* PasswordMechanisms = "AUTH=PLAIN;AUTH=LOGIN;AUTH=CRAM-MD5;AUTH=DIGEST-MD5;AUTH=NTLM";

constexpr std::size_t MaxRefusalSize = 1000;

std::string UrlOf(const SmtpSettings& settings) { return Format("smtp://{}:{}", settings.host, settings.port); }

// libcurl's constructors fail only for want of memory.
template <class T>
T* Allocated(T* object) {
  if (!object) throw std::bad_alloc();
  return object;
}

CurlList MakeList(const std::vector<std::string>& texts) {
  CurlList list;
  for (const std::string& text : texts) Append(list, text);
  return list;
}

std::vector<std::string> RecipientsOf(const Mail& mail) {
  std::vector<std::string> mailboxes;
  for (const MailAddress& address : mail.to) mailboxes.push_back(address.Mailbox());
  if (mail.copyTo) mailboxes.push_back(mail.copyTo->Mailbox());
  return mailboxes;
}

// One mail on its way.
class Delivery {
 public:
  Delivery(const SmtpSettings& settings, const Mail& mail)
      : _recipients(MakeList(RecipientsOf(mail))), _headers(MakeList(mail.Headers())) {
    Set(CURLOPT_ERRORBUFFER, _errorText.data());
    Set(CURLOPT_HEADERFUNCTION, &OnReplyLine);
    Set(CURLOPT_HEADERDATA, this);
    const auto start = std::chrono::steady_clock::now();
    SetServer(settings);
    SetTimeouts(settings.timeout, std::chrono::steady_clock::now() - start);
    Set(CURLOPT_MAIL_FROM, mail.from.Mailbox().c_str());
    Set(CURLOPT_MAIL_RCPT, _recipients.get());
    Set(CURLOPT_HTTPHEADER, _headers.get());
    AddPart("text/html; charset=utf-8", AsBytes(mail.htmlBody));
    if (mail.attachment) Attach(*mail.attachment);
    Set(CURLOPT_MIMEPOST, _parts.get());
  }

  void Run() { Check(curl_easy_perform(_easy.get())); }

 private:
  void Check(CURLcode result) const {
    if (result == CURLE_OK) return;
    const bool isRefusal = result == CURLE_WEIRD_SERVER_REPLY && !_refusal.empty();
    const std::string detail = _refusal.empty() ? _errorText.data() : ToValidUtf8(Trim(_refusal));
    throw IoError(Format("{}{}{}", isRefusal ? "The server has refused the mail" : curl_easy_strerror(result),
                         detail.empty() ? "" : ": ", detail));
  }

  // libcurl's errors leave the server's words out.
  static std::size_t OnReplyLine(char* data, std::size_t, std::size_t size, void* self) noexcept {
    std::string& refusal = static_cast<Delivery*>(self)->_refusal;
    const std::string_view line = TrimEnd({data, size}, "\r\n");
    if (line.starts_with('4') || line.starts_with('5')) {
      if (refusal.size() < MaxRefusalSize) refusal += Format(" {}", line);
    } else if (!line.starts_with("221")) {  // The farewell also follows a refusal.
      refusal.clear();
    }
    return size;
  }

  void Set(CURLoption option, auto value) { Check(curl_easy_setopt(_easy.get(), option, value)); }

  void SetServer(const SmtpSettings& settings) {
    Set(CURLOPT_URL, UrlOf(settings).c_str());
    if (!NameLookUp::IsAddress(settings.host)) {
      // libcurl's own look-up would outlast the time-out.
      Detail::UseAddresses(_easy.get(), _addresses, settings.host, settings.port,
                           NameLookUp::Wait(settings.host, NameLookUp::Families::Any, settings.timeout));
    }
    Set(CURLOPT_PROXY, "");  // A proxy that the environment names is one for the web.
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_USERNAME, settings.userName.c_str());
    Set(CURLOPT_PASSWORD, settings.password.c_str());
    Set(CURLOPT_LOGIN_OPTIONS, PasswordMechanisms);
    Set(CURLOPT_USE_SSL, long{settings.requireTls ? CURLUSESSL_ALL : CURLUSESSL_NONE});
    Detail::RequireTrustedPeer(_easy.get());
  }

  // The exchange as a whole has no limit: a large attachment takes its time on a phone. Letting the client in includes
  // the look-up that has taken `spent`.
  void SetTimeouts(std::chrono::seconds timeout, std::chrono::steady_clock::duration spent) {
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(timeout - spent);
    const long seconds = static_cast<long>(timeout.count());
    Set(CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(remaining.count())));
    Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
    Set(CURLOPT_LOW_SPEED_TIME, seconds);
    Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  }

  curl_mimepart* AddPart(const std::string& mediaType, ByteView content) {
    curl_mimepart* const part = Allocated(curl_mime_addpart(_parts.get()));
    Check(curl_mime_type(part, mediaType.c_str()));
    Check(curl_mime_data(part, content.empty() ? "" : AsText(content).data(), content.size()));
    Check(curl_mime_encoder(part, "base64"));
    return part;
  }

  // The name goes as in RFC 2231. libcurl would write it as it is, line breaks included.
  void Attach(const MailAttachment& attachment) {
    std::string disposition = "Content-Disposition: attachment; filename*=UTF-8''";
    for (const std::uint8_t byte : AsBytes(attachment.name)) disposition += Format("%{:02X}", byte);
    curl_mimepart* const part = AddPart(attachment.mediaType, attachment.content);
    Check(curl_mime_headers(part, MakeList({disposition}).release(), /*take_ownership=*/1));
  }

  std::array<char, CURL_ERROR_SIZE> _errorText{};
  std::string _refusal;  // The latest reply, if it was one.
  const CurlList _recipients;
  const CurlList _headers;
  CurlList _addresses;
  // After the members above, which it borrows.
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> _easy{Allocated(curl_easy_init()), &curl_easy_cleanup};
  const std::unique_ptr<curl_mime, decltype(&curl_mime_free)> _parts{Allocated(curl_mime_init(_easy.get())),
                                                                     &curl_mime_free};
};

}  // namespace

SmtpClient::SmtpClient(SmtpSettings settings) : _settings(std::move(settings)) {
  if (_settings.port < 1 || _settings.port > 65'535) {
    throw ArgumentOutOfRangeError("The SMTP port must be from 1 to 65535.", "port", _settings.port);
  }
  // A host with a path or a user in it would send the login somewhere else than it seems to.
  const std::optional<Uri> uri = Uri::Parse(UrlOf(_settings));
  if (!uri || !EqualsIgnoreCase(uri->host, _settings.host)) throw ArgumentError("The SMTP host is not valid.", "host");
}

void SmtpClient::Send(const Mail& mail) const {
  Detail::InitializeCurl();
  Delivery(_settings, mail).Run();
}

}  // namespace Ovra
