#include <filesystem>

#include "core/app_const.h"
#include "core/keyed_xor.h"
#include "core/tools_cs_aot.h"
#include "platform/base/crypto.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/io/smtp_client.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

constexpr std::uint64_t MaxLogSize = 10'485'760;

// Never destroyed, so that a module's static destructor can still write a line.
[[clang::no_destroy]] std::optional<File> sw;
[[clang::no_destroy]] std::optional<std::string> playerLogFile;

bool EnsureWriterOpen() {
  try {
    // A writer whose file was deleted would go on writing where nobody can read.
    if (!sw || !FileExists(*playerLogFile)) sw.emplace(*playerLogFile, File::Mode::Append);
    return true;
  } catch (const IoError& error) {
    ToolsCSAOT::LogError(Format("Failed to create StreamWriter: {}", error.what()));
    return false;
  }
}

void EmptyLog() {
  sw.emplace(*playerLogFile, File::Mode::Replace);
  sw.emplace(*playerLogFile, File::Mode::Append);
}

bool IsPlayerLog(const std::string& path) {
  std::error_code ignored;
  return playerLogFile && std::filesystem::equivalent(path, *playerLogFile, ignored);
}

// None if there is no such file.
std::optional<MailAttachment> TakeSnapshot(const std::string& path) {
  ToolsCSAOT::LogError(path);
  if (!FileExists(path)) {
    ToolsCSAOT::LogError("Not exist");
    return std::nullopt;
  }
  const std::filesystem::path snapshot = path + "-s";
  MailAttachment attachment{snapshot.filename(), "application/octet-stream", ReadFile(path)};
  WriteFileAtomically(snapshot, attachment.content);
  return attachment;
}

// The mail is on its way, so a failure here must not make the caller send it again.
void ClearSentLog() {
  try {
    ToolsCSAOT::ClearLog();
  } catch (const IoError& error) {
    ToolsCSAOT::LogError(error.what());
  }
}

}  // namespace

void ToolsCSAOT::WriteText(std::string_view content) {
  const auto [year, month, day, hour, minute, second, millisecond] = DateTime::Now();
  if (!playerLogFile) {
    SetPlayerLogFile(Format("{:04}{:02}{:02}_{:02}{:02}{:02}", year, month, day, hour, minute, second));
  }
  if (!EnsureWriterOpen()) return;
  if (sw->Size() > MaxLogSize) EmptyLog();
  sw->Write(AsBytes(EncodeString(Format("{:02}:{:02}:{:02} {}", hour, minute, second, content)) + '\n'));
}

std::string ToolsCSAOT::EncodeString(std::string_view content) {
  return ToBase64(XorByte(AsBytes(content), BuildSettings::PlayerLogCode));
}

Bytes ToolsCSAOT::XorByte(ByteView bt, int incode) {
  Bytes scrambled = ToBytes(bt);
  ApplyKeyedXor(scrambled, incode);
  return scrambled;
}

void ToolsCSAOT::ClearLog() {
  sw.reset();
  if (playerLogFile && FileExists(*playerLogFile)) EmptyLog();
}

void ToolsCSAOT::SetPlayerLogFile(std::string_view FileName) {
  sw.reset();
  playerLogFile = Format("{}{}_log.txt", AppConst::persistentDataPath(), FileName);
}

std::string ToolsCSAOT::SendMail(std::string_view from, std::string_view to, std::string_view password,
                                 std::string_view title, std::string_view content, std::string_view host, int port,
                                 bool ssl, const std::optional<std::string>& path, std::string_view cc) {
  if (host.empty()) return "No SMTP host is configured.";
  try {
    const SmtpClient client({.host = std::string(host),
                             .port = port,
                             .requireTls = ssl,
                             .userName = std::string(from),
                             .password = std::string(password)});
    Mail mail{.from = MailAddress::Parse(from),
              .to = MailAddress::ParseList(to),
              .subject = std::string(title),
              .htmlBody = std::string(content)};
    if (!cc.empty()) mail.copyTo = MailAddress::Parse(cc);
    const std::optional<std::string> file = path ? path : playerLogFile;
    if (file) mail.attachment = TakeSnapshot(*file);

    client.Send(mail);
    if (mail.attachment && IsPlayerLog(*file)) ClearSentLog();
    return "1";
  } catch (const std::exception& error) {
    return error.what();
  }
}

}  // namespace Assets::AOTScript
