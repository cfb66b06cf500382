// A power cut cannot be staged, so this program watches the calls that decide what would survive one.

#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "package_test.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"

namespace {

namespace fs = std::filesystem;

struct Disk {
  std::set<fs::path> flushed;
  std::set<fs::path> atRisk;  // Files that got a name before their flush, and folders with a name since theirs.
};

auto& disk = Ovra::MakeImmortal<Ovra::Synchronized<Disk>>();

int Flush(int descriptor) {
  const fs::path path = fs::read_symlink(Ovra::Format("/proc/self/fd/{}", descriptor));
  disk.With([&](Disk& it) { it.flushed.insert(path), it.atRisk.erase(path); });
  return 0;
}

}  // namespace

extern "C" int fsync(int descriptor) { return Flush(descriptor); }
extern "C" int fdatasync(int descriptor) { return Flush(descriptor); }

extern "C" int rename(const char* from, const char* to) noexcept {
  const fs::path target = fs::weakly_canonical(to);
  disk.With([&](Disk& it) {
    if (!it.flushed.contains(fs::canonical(from))) it.atRisk.insert(target);
    it.atRisk.insert(target.parent_path());
  });
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace Ovra::Testing {
namespace {

using namespace ::testing;
using PowerCut = PackageTest;

TEST_F(PowerCut, FindsNothingOfAFinishedDownloadAtRisk) {
  ContentFiles files;
  for (int i = 0; i < 100; ++i) files[Format("{}/file", i)] = "";
  Publish("2", files);
  RestartInHostMode();
  disk.Set({});
  EXPECT_EQ(Download(Prepare("2")), "");
  EXPECT_THAT(disk.Get().flushed, SizeIs(Gt(100)));
  EXPECT_THAT(disk.Get().atRisk, IsEmpty());
}

}  // namespace
}  // namespace Ovra::Testing
