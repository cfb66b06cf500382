#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>

#include "core/app_const.h"
#include "core/keyed_xor.h"
#include "core/tools_cs_aot.h"
#include "platform/base/crypto.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/fork.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/base/scope_exit.h"
#include "platform/io/smtp_client.h"
#include "platform/io/thread.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace std::chrono_literals;

constexpr std::uint64_t MaxLogSize = 10'485'760;

// How long a line waits for another process that holds the log, as one does while its mail rewrites the file. Then the
// line waits in memory instead, and the lines after it only look whether the file is free. A thread of the log looks
// again and again, from every millisecond to every 10, and writes them once it is; so does the exit, for a second.
constexpr std::chrono::steady_clock::duration LinePatience = 10ms;
constexpr std::chrono::steady_clock::duration FirstLookAgain = 1ms;
constexpr std::chrono::steady_clock::duration LastLookAgain = 10ms;
constexpr std::chrono::steady_clock::duration ExitPatience = 1s;

// Until `pause` is over, or `stop` is asked.
void PauseUnlessStopped(std::chrono::steady_clock::duration pause, const std::stop_token& stop) {
  std::mutex mutex;
  std::unique_lock lock(mutex);
  std::condition_variable_any().wait_for(lock, stop, pause, [] { return false; });
}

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

// Whether `file`'s lock is held, once the others have let go of it within `patience`.
bool HoldWithin(File& file, std::chrono::steady_clock::duration patience) {
  try {
    return file.TryLockFor(patience);
  } catch (const IoError&) {
    return true;  // The file system has no locks. The log still serves one process.
  }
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

  PlayerLog() {
    std::atexit([] { Instance().WriteWaitingSoon({}, std::chrono::steady_clock::now() + ExitPatience, false); });
    // Otherwise a child would find the mutex as a thread of its parent held it at the fork, and hold it for good.
    HookForks(HoldAcrossAFork, ReleaseInTheParent, BeginAChild);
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

  // Gives the reason if the file cannot be opened. While another process holds the file, the line waits for the
  // writer, which this starts if it does not run.
  std::optional<std::string> Append(std::string_view line, const DateTime& now) {
    {
      Lock lock(_mutex);
      if (!playerLogFile) playerLogFile = PathFor(NameAfter(now));
      if (_waiting.size() + line.size() > MaxLogSize) _waiting.clear();  // As the file would have been emptied.
      const std::size_t waited = _waiting.size();
      _waiting += line;
      std::optional<std::uint64_t> size;
      try {
        size = HoldWriter(waited == 0 ? LinePatience : 0ms);
      } catch (const IoError& error) {
        _waiting.resize(waited);
        return error.what();
      }
      if (size) {
        WriteWaiting(*size, waited);
        return std::nullopt;
      }
      if (std::exchange(_isWriterRunning, true)) return std::nullopt;
    }
    StartWriter();
    return std::nullopt;
  }

  void Clear() {
    const std::optional<std::string> path = Path();
    std::optional<File> held;
    // Before the mutex, so that a line meanwhile waits only as long as it would for another process.
    if (path && FileExists(*path)) held.emplace(Hold(*path, File::Mode::Append));
    Lock lock(_mutex);
    sw.reset();
    _waiting.clear();  // They came before.
    if (!held || playerLogFile != path) return;
    held->Resize(0);
    ++_emptyings;
    sw.emplace(std::move(*held));
    sw->Unlock();
    _end = 0;
  }

  // Never ends inside a line.
  std::pair<Bytes, LogPlace> Read(const std::string& path) {
    Lock lock(_mails);
    const File held = Hold(path, File::Mode::Read);
    return {ReadFile(path), {_removed[path], _emptyings}};
  }

  // Removes from the start of the log at `path` what is still there of `sent`, which was read at `place`. Keeps what
  // was written after it, and everything if the log has been emptied since.
  void RemoveSent(const std::string& path, ByteView sent, const LogPlace& place) {
    Lock lock(_mails);
    if (!FileExists(path)) return;
    const File held = Hold(path, File::Mode::Read);  // Until the file that keeps the rest has replaced it.
    std::uint64_t& removed = _removed[path];
    // A newer mail, answered first, has removed the start of this one, or all of it.
    const std::uint64_t gone = removed - place.removed;
    if (_emptyings != place.emptyings || gone >= sent.size()) return;
    const ByteView rest = sent.subspan(gone);
    const Bytes content = ReadFile(path);
    if (!AsText(content).starts_with(AsText(rest))) return;  // Another process has emptied the log, or mailed it.
    std::size_t count = rest.size();
    // What a crash cut short was sent without the line break that the next line has put after it.
    if (rest.back() != '\n' && count < content.size() && content[count] == '\n') ++count;
    WriteFileAtomically(path, ByteView(content).subspan(count));
    removed += count;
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

  // Holds the lock of the writer's file and gives its size, unless another process holds it for longer than
  // `patience`. Opens the writer first if there is none, or if the file at its path is another: a mail of another
  // process has replaced it, or somebody has deleted it.
  std::optional<std::uint64_t> HoldWriter(std::chrono::steady_clock::duration patience) OVRA_REQUIRES(_mutex) {
    if (!sw) Open();
    while (HoldWithin(*sw, patience)) {
      if (const auto size = sw->SizeAtItsPath()) return size;
      Open();  // Which lets go of the old file's lock.
    }
    return std::nullopt;
  }

  // Writes the waiting lines at the end of the held file of `size` bytes, and lets go of its lock. If that fails, the
  // first `kept` bytes of them wait on.
  void WriteWaiting(std::uint64_t size, std::size_t kept) OVRA_REQUIRES(_mutex) {
    File& file = *sw;
    const ScopeExit unlock([&file] { file.Unlock(); });
    bool breaksTheLine = false;
    try {
      if (size > MaxLogSize) {
        file.Resize(0);
        ++_emptyings;
        size = 0;
      }
      // A line that a crash cut short stays a line of its own. Only another process can have left one since this one
      // last wrote.
      breaksTheLine = _end != size && !EndsALine(size);
      if (breaksTheLine) file.Write(AsBytes("\n"));
      file.Write(AsBytes(_waiting));
    } catch (const IoError&) {
      _waiting.resize(kept);
      _end.reset();  // In case what did fit cannot be cut off: the next line must see where the file ends.
      try {
        file.Resize(size);  // What did fit would run into the next line, and ruin that too.
      } catch (const IoError&) {
      }
      throw;
    }
    _end = size + (breaksTheLine ? 1 : 0) + _waiting.size();
    _waiting.clear();
  }

  bool EndsALine(std::uint64_t size) const OVRA_REQUIRES(_mutex) {
    std::uint8_t last = '\n';
    if (size > 0) File(sw->Path(), File::Mode::Read).ReadAt(size - 1, {&last, 1});
    return last == '\n';
  }

  // Outside the mutex, which the thread list's lock must not wait for.
  void StartWriter() {
    try {
      Thread::Start("PlayerLog", [this](const std::stop_token& stop) {
        WriteWaitingSoon(stop, std::chrono::steady_clock::time_point::max(), true);
      });
    } catch (const std::exception&) {
      // The application quits, and its exit writes what waits. Or the system has no thread to give, and a later line
      // tries again.
      Lock lock(_mutex);
      _isWriterRunning = false;
    }
  }

  // Writes the waiting lines as soon as no other process holds the file, looking again ever less often. Gives up when
  // `stop` is asked or at `deadline`. Never waits for the file's lock under the mutex, so that emptying the log may
  // take the two the other way round. The writer's run ends when nothing waits, in the same hold of the mutex, so that
  // a line that comes later starts another.
  void WriteWaitingSoon(const std::stop_token& stop, std::chrono::steady_clock::time_point deadline, bool isTheWriter) {
    for (auto pause = FirstLookAgain;; pause = std::min(pause * 2, LastLookAgain)) {
      std::optional<std::string> failure;
      {
        Lock lock(_mutex);
        try {
          if (!_waiting.empty()) {
            if (const auto size = HoldWriter(0ms)) WriteWaiting(*size, 0);
          }
        } catch (const IoError& error) {
          _waiting.clear();  // As a line that finds no file is lost.
          failure = error.what();
        }
        const bool isOver = _waiting.empty() || stop.stop_requested() || std::chrono::steady_clock::now() >= deadline;
        if (isOver && isTheWriter) _isWriterRunning = false;
        if (isOver && !failure) return;
      }
      if (failure) return ReportUnopenedLog(*failure);
      PauseUnlessStopped(std::min(pause, deadline - std::chrono::steady_clock::now()), stop);
    }
  }

  static void HoldAcrossAFork() OVRA_UNLOCKED_ACCESS { Instance()._mutex.lock(); }
  static void ReleaseInTheParent() OVRA_UNLOCKED_ACCESS { Instance()._mutex.unlock(); }

  // A forked child's lines are its own: it leaves the lines that wait to its parent, which alone has their writer, and
  // opens the file anew, since the descriptor that it shares with the parent shares its lock too. The child's only
  // thread runs this, holding the mutex.
  static void BeginAChild() OVRA_UNLOCKED_ACCESS {
    PlayerLog& log = Instance();
    log._waiting.clear();
    log._isWriterRunning = false;
    log.sw.reset();
    log._end.reset();
    log._mutex.unlock();
  }

  mutable Mutex _mutex;
  std::optional<File> sw OVRA_GUARDED_BY(_mutex);
  std::optional<std::string> playerLogFile OVRA_GUARDED_BY(_mutex);
  std::optional<std::uint64_t> _end OVRA_GUARDED_BY(_mutex);  // Of the last line that this process wrote, if known.
  std::string _waiting OVRA_GUARDED_BY(_mutex);               // Lines that another process has kept from the file.
  bool _isWriterRunning OVRA_GUARDED_BY(_mutex) = false;      // A thread writes them as soon as it can.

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
