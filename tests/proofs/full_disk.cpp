// Preloaded into the player, gives it a disk with only FULL_DISK_FREE_BYTES left. A small real one would need root.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

// Takes as much of `size` as is left, and returns that.
long Claim(long size) {
  static std::atomic<long> freeBytes = std::atol(std::getenv("FULL_DISK_FREE_BYTES"));
  return std::clamp(freeBytes.fetch_sub(size), 0L, size);
}

// Not a pipe, a socket or a file in memory.
bool IsOnDisk(int descriptor) {
  struct stat status{};
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink > 0;
}

int NoSpace() {
  errno = ENOSPC;
  return -1;
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t size) {
  if (size > 0 && IsOnDisk(descriptor) && (size = Claim(static_cast<long>(size))) == 0) return NoSpace();
  return syscall(SYS_write, descriptor, bytes, size);
}

extern "C" int mkdir(const char* path, mode_t mode) noexcept {
  constexpr long FolderSize = 4096;
  if (access(path, F_OK) != 0 && Claim(FolderSize) < FolderSize) return NoSpace();
  return static_cast<int>(syscall(SYS_mkdirat, AT_FDCWD, path, mode));
}
