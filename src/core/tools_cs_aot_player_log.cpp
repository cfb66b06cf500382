#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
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

// Takes the lock of `file`, which every process holds for a short turn: to write a line, to empty the file, or to
// give a mail the end of the file and the file's place. So none replaces the file while another writes, nor loses
// what another wrote.
void TakeTurn(File& file) {
  try {
    file.Lock();
  } catch (const IoError&) {
    // The file system has no locks. The log still serves one process.
  }
}

// The lock of the file at `path`. `mode` opens it.
File Hold(const std::string& path, File::Mode mode) {
  while (true) {
    File file(path, mode);
    TakeTurn(file);
    if (file.IsStillAtItsPath()) return file;  // Or another process has just replaced it.
  }
}

// What `file` holds from `offset` to `end`.
Bytes ReadSpan(const File& file, std::uint64_t offset, std::uint64_t end) {
  Bytes bytes(end > offset ? end - offset : 0);
  bytes.resize(file.ReadAt(offset, bytes));
  return bytes;
}

// The whole lines at the start of `file`, read without its lock. A file of the log only grows while it is at its
// path, since emptying it replaces it, and each line is written in one piece under the lock. So these stay as they
// are for as long as the file is at its path; only a line being written, or one that failed and is cut off again, can
// follow them.
Bytes WholeLinesOf(const File& file) {
  Bytes lines = ReadSpan(file, 0, file.Size());
  const auto lastBreak = std::find(lines.rbegin(), lines.rend(), '\n');
  lines.resize(lines.rend() - lastBreak);
  return lines;
}

void ReportUnopenedLog(std::string_view reason) {
  // A game that mirrors the engine log comes back here with this very line.
  thread_local bool isReporting = false;
  if (std::exchange(isReporting, true)) return;
  const ScopeExit done([] { isReporting = false; });
  ToolsCSAOT::LogError(Format("Failed to create StreamWriter: {}", reason));
}

// Where a mail's copy of a log began, among what this process has seen leave the log.
struct LogPlace {
  std::uint64_t removed = 0;  // From its start, by mails.
  std::uint64_t emptyings = 0;
};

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
    std::uint64_t size = 0;
    try {
      size = HoldWriter();
    } catch (const IoError& error) {
      return error.what();
    }
    if (size > MaxLogSize) size = Empty();
    File& file = *sw;
    const ScopeExit letGo([&file] { file.Unlock(); });
    Write(line, size);
    return std::nullopt;
  }

  void Clear() {
    Lock lock(_mutex);
    sw.reset();
    if (!playerLogFile || !FileExists(*playerLogFile)) return;
    // So that a mail of another process, in its turn, cannot put back what was there.
    const File held = Hold(*playerLogFile, File::Mode::Append);
    WriteFileAtomically(*playerLogFile, {});
    ++_emptyings;
  }

  // All that the log at `path` holds, and where it began. Holds the file's lock only to read the end that was written
  // while it read the rest.
  std::pair<Bytes, LogPlace> Read(const std::string& path) {
    Lock lock(_mails);
    while (true) {
      const File file(path, File::Mode::Read);
      Bytes content = WholeLinesOf(file);
      const File held = Hold(path, File::Mode::Read);
      const std::optional<std::uint64_t> size = file.SizeAtItsPath();
      if (!size || *size < content.size()) continue;  // Emptied or mailed meanwhile: read the file that it is now.
      const Bytes end = ReadSpan(file, content.size(), *size);
      content.insert(content.end(), end.begin(), end.end());
      return {std::move(content), LogPlace{_removed[path], _emptyings}};
    }
  }

  // Removes from the start of the log at `path` what is still there of `sent`, which was read at `place`. Keeps what
  // was written after it, and everything if the log has been emptied since. Writes what stays to a draft without the
  // file's lock, and holds it only to add what was written meanwhile and to put the draft in the file's place.
  void RemoveSent(const std::string& path, ByteView sent, const LogPlace& place) {
    Lock lock(_mails);
    std::uint64_t& removed = _removed[path];
    // A newer mail, answered first, has removed the start of this one, or all of it.
    const std::uint64_t gone = removed - place.removed;
    if (_emptyings != place.emptyings || gone >= sent.size()) return;
    const ByteView rest = sent.subspan(gone);
    // What a crash cut short was sent without the line break that the next line has put after it.
    const bool sentATornLine = rest.back() != '\n';
    while (FileExists(path)) {
      const File file(path, File::Mode::Read);
      const Bytes head = WholeLinesOf(file);
      const ByteView restInHead = rest.first(std::min(rest.size(), head.size()));
      if (!AsText(head).starts_with(AsText(restInHead))) return;  // Another process has emptied the log, or mailed it.
      std::size_t count = rest.size();
      AtomicFileWriter draft(path);
      if (count < head.size()) {
        if (sentATornLine && head[count] == '\n') ++count;
        draft.Write(ByteView(head).subspan(count));
      }
      draft.Flush();

      const File held = Hold(path, File::Mode::Read);
      const std::optional<std::uint64_t> size = file.SizeAtItsPath();
      if (!size || *size < head.size()) continue;  // Emptied or mailed meanwhile: begin again with the file it is now.
      const Bytes end = ReadSpan(file, head.size(), *size);
      const ByteView restInEnd = rest.subspan(restInHead.size());
      if (!AsText(end).starts_with(AsText(restInEnd))) return;
      std::size_t fromEnd = 0;
      if (count >= head.size()) {
        fromEnd = count - head.size();
        if (sentATornLine && count == rest.size() && fromEnd < end.size() && end[fromEnd] == '\n') ++fromEnd, ++count;
      }
      draft.Write(ByteView(end).subspan(fromEnd));
      draft.Commit();
      removed += count;
      return;
    }
  }

 private:
  static std::string PathFor(std::string_view name) {
    return Format("{}{}_log.txt", AppConst::persistentDataPath(), name);
  }

  static std::string NameAfter(const DateTime& time) {
    const auto [year, month, day, hour, minute, second, millisecond] = time;
    return Format("{:04}{:02}{:02}_{:02}{:02}{:02}", year, month, day, hour, minute, second);
  }

  void Open() OVRA_REQUIRES(_mutex) {
    sw.emplace(*playerLogFile, File::Mode::Append);
    _end.reset();
  }

  // Holds the lock of the writer's file and gives its size. Opens the writer first if there is none, or if the file
  // at its path is another: a mail or an emptying of another process has replaced it, or somebody has deleted it.
  std::uint64_t HoldWriter() OVRA_REQUIRES(_mutex) {
    if (!sw) Open();
    while (true) {
      TakeTurn(*sw);
      if (const auto size = sw->SizeAtItsPath()) return *size;
      Open();  // Which lets go of the old file's lock.
    }
  }

  // Replaces the held file with an empty one, so that a mail that has read the old one can tell. Gives the size of
  // the new one, held.
  std::uint64_t Empty() OVRA_REQUIRES(_mutex) {
    {
      File& file = *sw;
      const ScopeExit letGo([&file] { file.Unlock(); });
      WriteFileAtomically(*playerLogFile, {});
      ++_emptyings;
    }
    Open();
    return HoldWriter();
  }

  // Writes `line` at the end of the held file of `size` bytes, in one piece.
  void Write(std::string_view line, std::uint64_t size) OVRA_REQUIRES(_mutex) {
    // A line that a crash cut short stays a line of its own. Only another process can have left one since this one
    // last wrote.
    const bool breaksTheLine = _end != size && !EndsALine(size);
    try {
      sw->Write(AsBytes(breaksTheLine ? Format("\n{}", line) : std::string(line)));
    } catch (const IoError&) {
      _end.reset();  // In case what did fit cannot be cut off: the next line must see where the file ends.
      try {
        sw->Resize(size);  // What did fit would run into the next line, and ruin that too.
      } catch (const IoError&) {
      }
      throw;
    }
    _end = size + (breaksTheLine ? 1 : 0) + line.size();
  }

  bool EndsALine(std::uint64_t size) const OVRA_REQUIRES(_mutex) {
    std::uint8_t last = '\n';
    if (size > 0) File(sw->Path(), File::Mode::Read).ReadAt(size - 1, {&last, 1});
    return last == '\n';
  }

  mutable Mutex _mutex;
  std::optional<File> sw OVRA_GUARDED_BY(_mutex);
  std::optional<std::string> playerLogFile OVRA_GUARDED_BY(_mutex);
  std::optional<std::uint64_t> _end OVRA_GUARDED_BY(_mutex);  // Of the last line that this process wrote, if known.

  // Mails change the log only under their own lock, so that two answered at once remove each line once.
  Mutex _mails;
  std::map<std::string, std::uint64_t, std::less<>> _removed OVRA_GUARDED_BY(_mails);
  std::atomic<std::uint64_t> _emptyings = 0;
};

// A mail's copy of a log, and where it began.
struct Snapshot {
  MailAttachment attachment;
  LogPlace place;
};

// None if there is no such file.
std::optional<Snapshot> TakeSnapshot(const std::string& path) {
  ToolsCSAOT::LogError(path);
  if (!FileExists(path)) {
    ToolsCSAOT::LogError("Not exist");
    return std::nullopt;
  }
  const std::filesystem::path copy = path + "-s";
  // What the mails of killed processes left, beside files that may be the game's own.
  for (const std::filesystem::path& target : {std::filesystem::path(path), copy}) {
    AtomicFileWriter::DropAbandonedDraftsOf(target);
  }
  auto [content, place] = PlayerLog::Instance().Read(path);
  WriteFileAtomically(copy, content);
  return Snapshot{{copy.filename(), "application/octet-stream", std::move(content)}, place};
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored);
}

// The mail is on its way, so a failure here must not make the caller send it again.
void RemoveSentLines(const std::string& log, ByteView sent, const LogPlace& place) {
  try {
    PlayerLog::Instance().RemoveSent(log, sent, place);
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
    std::optional<LogPlace> place;
    if (auto snapshot = file ? TakeSnapshot(*file) : std::nullopt) {
      mail.attachment = std::move(snapshot->attachment);
      place = snapshot->place;
    }

    client.Send(mail);
    if (place && log && IsSameFile(*file, *log)) RemoveSentLines(*file, mail.attachment->content, *place);
    return "1";
  } catch (const std::exception& error) {
    return error.what();
  }
}

}  // namespace Assets::AOTScript
