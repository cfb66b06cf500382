#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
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
    Replace,  // Creates the file or empties it.
    Append,   // Creates the file or keeps its content.
  };

  File(std::filesystem::path path, Mode mode);
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  std::uint64_t Size() const;

  // Fills `buffer` and returns the number of bytes read, which is less than its size only at the end of the file.
  std::size_t Read(std::span<std::uint8_t> buffer);

  // Hands all of `bytes` to the operating system.
  void Write(ByteView bytes);

  // Has the disk begin with what was written, and returns at once.
  void BeginFlush();

  // Returns once all that was written would survive a power cut.
  void Flush();

 private:
  std::filesystem::path _path;
  int _descriptor;
};

// Writes a file beside its target, which keeps its old content until `Commit`. Without one, nothing is left behind.
class AtomicFileWriter {
 public:
  // The ending of an unfinished file. One outlives its writer only when the process is killed.
  static constexpr std::string_view DraftExtension = ".draft";

  explicit AtomicFileWriter(std::filesystem::path target);
  ~AtomicFileWriter();

  void Write(ByteView bytes) { _file.Write(bytes); }
  void Commit();

 private:
  friend class FileGroup;

  void Rename();

  std::filesystem::path _target;
  std::filesystem::path _draft;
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
