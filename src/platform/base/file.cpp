#include "platform/base/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

#include "platform/base/crypto.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/scope_exit.h"

namespace Ovra {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(std::string_view action, const fs::path& path, int code = errno) {
  throw IoError(Format("Cannot {} '{}': {}", action, path.string(), std::generic_category().message(code)));
}

// Repeats a system call for as long as a signal interrupts it.
auto Uninterrupted(auto call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

int Open(const fs::path& path, File::Mode mode) {
  // The system would stop reading at the zero, and open another file than the one that was asked for.
  if (path.native().find('\0') != std::string::npos) Fail("open", path, EINVAL);
  const int flags = mode == File::Mode::Read      ? O_RDONLY
                    : mode == File::Mode::Replace ? O_WRONLY | O_CREAT | O_TRUNC
                    : mode == File::Mode::Append  ? O_WRONLY | O_CREAT | O_APPEND
                                                  : O_WRONLY | O_CREAT | O_EXCL;
  const int descriptor = Uninterrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); });
  if (descriptor < 0) Fail("open", path);
  return descriptor;
}

// Reads until `buffer` is full or the file ends, and returns how much it read.
std::size_t Fill(std::span<std::uint8_t> buffer, const fs::path& path, auto read) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const auto count = Uninterrupted([&] { return read(buffer.subspan(filled), filled); });
    if (count < 0) Fail("read", path);
    if (count == 0) break;
    filled += count;
  }
  return filled;
}

void FlushFolder(const fs::path& path) {
  const int descriptor = Open(path, File::Mode::Read);
  const ScopeExit close([&] { ::close(descriptor); });
  // Some file systems have no way to flush a folder.
  if (Uninterrupted([&] { return ::fsync(descriptor); }) != 0 && errno != EINVAL) Fail("flush", path);
}

// The longest name that the folder can hold: less than NAME_MAX on some file systems.
std::size_t LongestNameIn(const fs::path& folder) {
  const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

constexpr std::size_t RandomBytesOfDraft = 4;

// What a draft's name holds after its stem: a point, the random part in hexadecimal and the extension.
constexpr std::size_t DraftEndingLength = 1 + 2 * RandomBytesOfDraft + AtomicFileWriter::DraftExtension.size();

// The start of the name of each draft of `target`: its name, cut short so that a draft's fits wherever the target's
// does.
std::string DraftStemOf(const fs::path& target) {
  std::string name = target.filename();
  if (const std::size_t longest = LongestNameIn(target.parent_path()); name.size() + DraftEndingLength > longest) {
    std::size_t cut = longest > DraftEndingLength ? longest - DraftEndingLength : 0;
    while (cut > 0 && (name[cut] & 0xC0) == 0x80) --cut;  // Not inside a character.
    name.resize(cut);
  }
  return name;
}

fs::path DraftNameOf(const fs::path& target) {
  return target.parent_path() / Format("{}.{}{}", DraftStemOf(target), ToHex(RandomBytes(RandomBytesOfDraft)),
                                       AtomicFileWriter::DraftExtension);
}

bool IsDraftOf(std::string_view name, std::string_view stem) {
  if (name.size() != stem.size() + DraftEndingLength || !name.starts_with(stem) ||
      !name.ends_with(AtomicFileWriter::DraftExtension) || name[stem.size()] != '.') {
    return false;
  }
  const std::string_view random = name.substr(stem.size() + 1, 2 * RandomBytesOfDraft);
  return std::ranges::all_of(random, [](char digit) { return std::isxdigit(static_cast<unsigned char>(digit)); });
}

// Removes the draft at `path` if no writer of any process has it open.
void DropIfAbandoned(const fs::path& path) {
  try {
    File draft(path, File::Mode::Read);
    if (draft.TryLock() && draft.IsStillAtItsPath()) ::unlink(path.c_str());
  } catch (const IoError&) {
    // It may be gone already, and else the next look may have more luck.
  }
}

// Drops the abandoned drafts in `folder` whose names `isDraft` takes.
void DropAbandonedDraftsIn(const fs::path& folder, auto isDraft) {
  std::error_code unreadable;
  for (fs::directory_iterator entry(folder, unreadable); entry != fs::end(entry); entry.increment(unreadable)) {
    if (isDraft(entry->path().filename().native())) DropIfAbandoned(entry->path());
  }
}

// Unique, so that two writers of one target cannot mix their bytes, and locked while it is open.
File CreateDraft(const fs::path& target) {
  while (true) {
    File draft(DraftNameOf(target), File::Mode::CreateNew);
    try {
      draft.Lock();
    } catch (const IoError&) {
      return draft;  // The file system has no locks. Nobody can take such a draft for abandoned, nor remove it.
    }
    if (draft.IsStillAtItsPath()) return draft;  // Or another process has just taken it for abandoned.
  }
}

}  // namespace

File::File(fs::path path, Mode mode) : _path(std::move(path)), _descriptor(Open(_path, mode)) {
  struct stat status{};
  if (::fstat(_descriptor, &status) != 0) {
    const int code = errno;
    ::close(_descriptor);
    Fail("open", _path, code);
  }
  _device = status.st_dev;
  _inode = status.st_ino;
}

File::File(File&& other) noexcept
    : _path(std::move(other._path)),
      _descriptor(std::exchange(other._descriptor, -1)),
      _device(other._device),
      _inode(other._inode) {}

File::~File() {
  if (_descriptor >= 0) ::close(_descriptor);
}

std::uint64_t File::Size() const {
  struct stat status{};
  if (::fstat(_descriptor, &status) != 0) Fail("measure", _path);
  return status.st_size;
}

std::optional<std::uint64_t> File::SizeAtItsPath() const {
  struct stat named{};
  if (::stat(_path.c_str(), &named) != 0 || named.st_dev != _device || named.st_ino != _inode) return std::nullopt;
  return named.st_size;
}

void File::Lock() {
  if (Uninterrupted([&] { return ::flock(_descriptor, LOCK_EX); }) != 0) Fail("lock", _path);
}

bool File::TryLock() {
  if (Uninterrupted([&] { return ::flock(_descriptor, LOCK_EX | LOCK_NB); }) == 0) return true;
  if (errno != EWOULDBLOCK) Fail("lock", _path);
  return false;
}

void File::Unlock() { ::flock(_descriptor, LOCK_UN); }

std::size_t File::Read(std::span<std::uint8_t> buffer) {
  return Fill(buffer, _path,
              [&](std::span<std::uint8_t> rest, std::size_t) { return ::read(_descriptor, rest.data(), rest.size()); });
}

std::size_t File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  return Fill(buffer, _path, [&](std::span<std::uint8_t> rest, std::size_t filled) {
    return ::pread(_descriptor, rest.data(), rest.size(), static_cast<off_t>(offset + filled));
  });
}

void File::Write(ByteView bytes) {
  while (!bytes.empty()) {
    const auto count = Uninterrupted([&] { return ::write(_descriptor, bytes.data(), bytes.size()); });
    if (count < 0) Fail("write", _path);
    bytes = bytes.subspan(count);
  }
}

void File::Resize(std::uint64_t size) {
  if (Uninterrupted([&] { return ::ftruncate(_descriptor, static_cast<off_t>(size)); }) != 0) Fail("resize", _path);
}

void File::BeginFlush() { ::sync_file_range(_descriptor, 0, 0, SYNC_FILE_RANGE_WRITE); }  // `Flush` tells of errors.

void File::Flush() {
  if (Uninterrupted([&] { return ::fdatasync(_descriptor); }) != 0) Fail("flush", _path);
}

AtomicFileWriter::AtomicFileWriter(fs::path target) : _target(std::move(target)), _file(CreateDraft(_target)) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (!_committed) ::unlink(_file.Path().c_str());
}

void AtomicFileWriter::Commit() {
  _file.Flush();
  Rename();
}

void AtomicFileWriter::DropAbandonedDrafts(const fs::path& folder) {
  DropAbandonedDraftsIn(folder, [](std::string_view name) { return fs::path(name).extension() == DraftExtension; });
}

void AtomicFileWriter::DropAbandonedDraftsOf(const fs::path& target) {
  const std::string stem = DraftStemOf(target);
  const fs::path folder = target.parent_path();
  DropAbandonedDraftsIn(folder.empty() ? "." : folder, [&](std::string_view name) { return IsDraftOf(name, stem); });
}

void AtomicFileWriter::Rename() {
  if (::rename(_file.Path().c_str(), _target.c_str()) != 0) Fail("replace", _target);
  _committed = true;
}

void FileGroup::Add(std::unique_ptr<AtomicFileWriter> finished) {
  constexpr std::uint64_t MaxBytes = 4 << 20;  // So that a kill costs little.
  _draftBytes += finished->_file.Size();
  _drafts.push_back(std::move(finished));
  if (_drafts.size() >= _maxCount || _draftBytes >= MaxBytes) NameDrafts();
}

void FileGroup::Add(const fs::path& path, ByteView bytes) {
  auto writer = std::make_unique<AtomicFileWriter>(path);
  writer->Write(bytes);
  Add(std::move(writer));
}

void FileGroup::Commit() {
  NameDrafts();
  for (const fs::path& folder : std::exchange(_folders, {})) FlushFolder(folder);
}

void FileGroup::NameDrafts() {
  const auto drafts = std::exchange(_drafts, {});  // A flush that has failed must not be tried again: it would lie.
  _draftBytes = 0;
  for (const auto& draft : drafts) draft->_file.BeginFlush();
  for (const auto& draft : drafts) draft->_file.Flush();
  for (const auto& draft : drafts) {
    draft->Rename();
    _folders.insert(fs::absolute(draft->_target).parent_path());
  }
}

bool FileExists(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

bool IsPlainFileName(std::string_view name) {
  constexpr std::string_view Forbidden("/\\\0", 3);
  return !name.empty() && name != "." && name != ".." && name.find_first_of(Forbidden) == std::string_view::npos;
}

Bytes ReadFile(const fs::path& path) {
  File file(path, File::Mode::Read);
  Bytes bytes(FileExists(path) ? file.Size() : 0);
  bytes.resize(file.Read(bytes));
  // The files in which the system describes itself report no size.
  std::array<std::uint8_t, 4096> more;
  while (const std::size_t count = file.Read(more)) bytes.insert(bytes.end(), more.begin(), more.begin() + count);
  return bytes;
}

std::string ReadTextFile(const fs::path& path) { return std::string(AsText(ReadFile(path))); }

void WriteFileAtomically(const fs::path& path, ByteView bytes) {
  AtomicFileWriter writer(path);
  writer.Write(bytes);
  writer.Commit();
}

void CreateFolders(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) Fail("create the folder", path, error.value());
}

}  // namespace Ovra
