#include <filesystem>
#include <utility>

#include "core/app_const.h"
#include "core/keyed_xor.h"
#include "core/tools_cs_aot.h"
#include "platform/base/crypto.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/base/scope_exit.h"
#include "platform/io/smtp_client.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

constexpr std::uint64_t MaxLogSize = 10'485'760;

// The lock of the file at `path`, which every process takes to write to it, empty it or replace it. So none replaces
// the file while another writes, nor loses what another wrote. `mode` opens it.
File Hold(const std::string& path, File::Mode mode) {
  while (true) {
    File file(path, mode);
    try {
      file.Lock();
    } catch (const IoError&) {
      return file;  // The file system has no locks. The log still serves one process.
    }
    if (file.IsStillAtItsPath()) return file;  // Or another process has just replaced it.
  }
}

// The log file. It reports nothing itself, because a game may mirror the engine log into it. Any thread.
class PlayerLog {
 public:
  // Never destroyed, so that a module's static destructor can still write a line.
  static PlayerLog& Instance() {
    static auto& log = MakeImmortal<PlayerLog>();
    return log;
  }

  std::optional<std::string> Path() const {
    Lock lock(_mutex);
    return playerLogFile;
  }

  void SetName(std::string_view name) {
    Lock lock(_mutex);
    sw.reset();
    playerLogFile = PathFor(name);
  }

  // Gives the reason if the file cannot be opened.
  std::optional<std::string> Append(std::string_view line, const DateTime& now) {
    Lock lock(_mutex);
    if (!playerLogFile) playerLogFile = PathFor(NameAfter(now));
    std::optional<File> held;
    try {
      held.emplace(Hold(*playerLogFile, File::Mode::Append));
      // A writer whose file was deleted, or replaced by another process's mail, would write where nobody reads.
      if (!sw || !sw->IsStillAtItsPath()) Open();
    } catch (const IoError& error) {
      sw.reset();
      return error.what();
    }
    if (sw->Size() > MaxLogSize) Empty();
    WriteWhole(line);
    return std::nullopt;
  }

  void Clear() {
    Lock lock(_mutex);
    sw.reset();
    if (playerLogFile && FileExists(*playerLogFile)) {
      const File held = Hold(*playerLogFile, File::Mode::Read);
      Empty();
    }
  }

  // Never ends inside a line.
  Bytes Read(const std::string& path) const {
    Lock lock(_mutex);
    const File held = Hold(path, File::Mode::Read);
    return ReadFile(path);
  }

  // Keeps what was written after `start` was read. That is everything, if the file has been emptied since.
  void RemoveStart(const std::string& path, ByteView start) {
    Lock lock(_mutex);
    if (!FileExists(path)) return;
    const File held = Hold(path, File::Mode::Read);  // Until the file that keeps the rest has replaced it.
    const Bytes content = ReadFile(path);
    if (!AsText(content).starts_with(AsText(start))) return;
    std::size_t sent = start.size();
    // What a crash cut short was sent without the line break that the next line has put after it.
    if (!start.empty() && start.back() != '\n' && sent < content.size() && content[sent] == '\n') ++sent;
    sw.reset();
    WriteFileAtomically(path, ByteView(content).subspan(sent));
  }

 private:
  static std::string PathFor(std::string_view name) {
    return Format("{}{}_log.txt", AppConst::persistentDataPath(), name);
  }

  static std::string NameAfter(const DateTime& time) {
    const auto [year, month, day, hour, minute, second, millisecond] = time;
    return Format("{:04}{:02}{:02}_{:02}{:02}{:02}", year, month, day, hour, minute, second);
  }

  // A line that a crash cut short stays a line of its own, and the next begins after it.
  void Open() OVRA_REQUIRES(_mutex) {
    sw.emplace(*playerLogFile, File::Mode::Append);
    std::uint8_t last = '\n';
    if (const std::uint64_t size = sw->Size()) File(*playerLogFile, File::Mode::Read).ReadAt(size - 1, {&last, 1});
    if (last != '\n') sw->Write(AsBytes("\n"));
  }

  void Empty() OVRA_REQUIRES(_mutex) {
    sw.emplace(*playerLogFile, File::Mode::Replace);
    sw.emplace(*playerLogFile, File::Mode::Append);
  }

  void WriteWhole(std::string_view line) OVRA_REQUIRES(_mutex) {
    const std::uint64_t size = sw->Size();
    try {
      sw->Write(AsBytes(line));
    } catch (const IoError&) {
      // What did fit would run into the next line, and ruin that too.
      std::error_code ignored;
      std::filesystem::resize_file(*playerLogFile, size, ignored);
      sw.reset();  // If that failed too, the next line must see where the file ends.
      throw;
    }
  }

  mutable Mutex _mutex;
  std::optional<File> sw OVRA_GUARDED_BY(_mutex);
  std::optional<std::string> playerLogFile OVRA_GUARDED_BY(_mutex);
};

void ReportUnopenedLog(std::string_view reason) {
  // A game that mirrors the engine log comes back here with this very line.
  thread_local bool isReporting = false;
  if (std::exchange(isReporting, true)) return;
  const ScopeExit done([] { isReporting = false; });
  ToolsCSAOT::LogError(Format("Failed to create StreamWriter: {}", reason));
}

// None if there is no such file.
std::optional<MailAttachment> TakeSnapshot(const std::string& path) {
  ToolsCSAOT::LogError(path);
  if (!FileExists(path)) {
    ToolsCSAOT::LogError("Not exist");
    return std::nullopt;
  }
  const std::filesystem::path snapshot = path + "-s";
  // What the mails of killed processes left, beside files that may be the game's own.
  for (const std::filesystem::path& target : {std::filesystem::path(path), snapshot}) {
    AtomicFileWriter::DropAbandonedDraftsOf(target);
  }
  MailAttachment attachment{snapshot.filename(), "application/octet-stream", PlayerLog::Instance().Read(path)};
  WriteFileAtomically(snapshot, attachment.content);
  return attachment;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored);
}

// The mail is on its way, so a failure here must not make the caller send it again.
void RemoveSentLines(const std::string& log, ByteView sent) {
  try {
    PlayerLog::Instance().RemoveStart(log, sent);
  } catch (const IoError& error) {
    ToolsCSAOT::LogError(error.what());
  }
}

}  // namespace

void ToolsCSAOT::WriteText(std::string_view content) {
  const DateTime now = DateTime::Now();
  const std::string line = EncodeString(Format("{:02}:{:02}:{:02} {}", now.hour, now.minute, now.second, content));
  if (const auto failure = PlayerLog::Instance().Append(line + '\n', now)) ReportUnopenedLog(*failure);
}

std::string ToolsCSAOT::EncodeString(std::string_view content) {
  return ToBase64(XorByte(AsBytes(content), BuildSettings::PlayerLogCode));
}

Bytes ToolsCSAOT::XorByte(ByteView bt, int incode) {
  Bytes scrambled = ToBytes(bt);
  ApplyKeyedXor(scrambled, incode);
  return scrambled;
}

void ToolsCSAOT::ClearLog() { PlayerLog::Instance().Clear(); }

void ToolsCSAOT::SetPlayerLogFile(std::string_view FileName) { PlayerLog::Instance().SetName(FileName); }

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
    const std::optional<std::string> log = PlayerLog::Instance().Path();
    const std::optional<std::string> file = path ? path : log;
    if (file) mail.attachment = TakeSnapshot(*file);

    client.Send(mail);
    if (mail.attachment && log && IsSameFile(*file, *log)) RemoveSentLines(*log, mail.attachment->content);
    return "1";
  } catch (const std::exception& error) {
    return error.what();
  }
}

}  // namespace Assets::AOTScript
