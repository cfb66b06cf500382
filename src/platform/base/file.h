#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/bytes.h"

// Everything here may run on any thread, and throws IoError naming the path.
namespace Ovra {

// An open file.
class File {
 public:
  enum class Mode {
    Read,
    Replace,    // Creates the file or empties it.
    Append,     // Creates the file or keeps its content.
    CreateNew,  // Creates the file, and fails if there is one.
  };

  File(std::filesystem::path path, Mode mode);
  File(File&& other) noexcept;
  File& operator=(File&&) = delete;
  ~File();

  const std::filesystem::path& Path() const { return _path; }
  std::uint64_t Size() const;

  // Whether `Path()` still names this very file, and not another one or none. Never throws.
  bool IsStillAtItsPath() const { return SizeAtItsPath().has_value(); }

  // The size of the file that `Path()` names, if that is still this very file. One look at the path. Never throws.
  std::optional<std::uint64_t> SizeAtItsPath() const;

  // Holds the file's lock until `Unlock` or until the file is closed, once no other open file of any process holds
  // it. The lock is only advisory: it keeps out those who ask for it.
  void Lock();

  // The same without waiting: false if another holds it.
  bool TryLock();

  // Never throws.
  void Unlock();

  // Fills `buffer` and returns the number of bytes read, which is less than its size only at the end of the file.
  std::size_t Read(std::span<std::uint8_t> buffer);

  // The same from `offset` on, wherever `Read` has come to.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

  // Hands all of `bytes` to the operating system.
  void Write(ByteView bytes);

  // Cuts the file to `size` bytes, or lengthens it with zeros.
  void Resize(std::uint64_t size);

  // Has the disk begin with what was written, and returns at once.
  void BeginFlush();

  // Returns once all that was written would survive a power cut.
  void Flush();

 private:
  std::filesystem::path _path;
  int _descriptor;
  std::uint64_t _device = 0;  // Which file it is, as the system tells files apart.
  std::uint64_t _inode = 0;
};

// Writes a file beside its target, which keeps its old content until `Commit`. Without one, nothing is left behind.
// The draft's name fits wherever the target's does, and its writer holds its lock, so that processes which share the
// folder can tell it from one whose writer was killed.
class AtomicFileWriter {
 public:
  // The ending of an unfinished file. One outlives its writer only when the process is killed.
  static constexpr std::string_view DraftExtension = ".draft";

  explicit AtomicFileWriter(std::filesystem::path target);
  ~AtomicFileWriter();

  void Write(ByteView bytes) { _file.Write(bytes); }

  // Returns once what was written so far would survive a power cut, so that `Commit` has only the rest to flush.
  void Flush() { _file.Flush(); }

  void Commit();

  // Removes the drafts in `folder` that no writer of any process has open: those of killed ones. Never throws.
  static void DropAbandonedDrafts(const std::filesystem::path& folder);

  // The same for the drafts of `target` alone: for a folder whose other files belong to someone else.
  static void DropAbandonedDraftsOf(const std::filesystem::path& target);

 private:
  friend class FileGroup;

  void Rename();

  std::filesystem::path _target;
  File _file;
  bool _committed = false;
};

// Commits files several at a time, which costs the disk far less than one by one. Each gets its name only once it
// would survive a power cut. Without `Commit`, the last ones are dropped. One thread at a time.
class FileGroup {
 public:
  // It keeps no more than `maxCount` files open.
  explicit FileGroup(std::size_t maxCount = 32) : _maxCount(maxCount) {}

  void Add(std::unique_ptr<AtomicFileWriter> finished);
  void Add(const std::filesystem::path& path, ByteView bytes);

  // Names the rest, in order, and returns once all names would survive a power cut too.
  void Commit();

 private:
  void NameDrafts();

  const std::size_t _maxCount;
  std::vector<std::unique_ptr<AtomicFileWriter>> _drafts;
  std::uint64_t _draftBytes = 0;
  std::set<std::filesystem::path> _folders;  // Those with new names.
};

// Whether `path` is a regular file. Never throws.
bool FileExists(const std::filesystem::path& path);

// Whether `name`, joined to a folder, names an entry of that very folder.
bool IsPlainFileName(std::string_view name);

Bytes ReadFile(const std::filesystem::path& path);
std::string ReadTextFile(const std::filesystem::path& path);

// Creates or replaces a file in one step. Its folder must exist.
void WriteFileAtomically(const std::filesystem::path& path, ByteView bytes);

// Creates a folder with its missing parents.
void CreateFolders(const std::filesystem::path& path);

}  // namespace Ovra
