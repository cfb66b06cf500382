/*
 * Checks the share and the one-line text of a progress value.
 */
#include "assets/package_update_progress.h"

#include <gtest/gtest.h>

#include <tuple>

namespace Assets::AOTScript {
namespace {

TEST(PackageUpdateProgress, ReadsAsOneLine) {
  // A total of 0 bytes gives 0 rather than a division by zero, and 3 of 2 bytes gives 1.5, as
  // nothing is clamped. The "(2/3)" is left out when the package total is 0.
  const std::tuple<PackageUpdateProgress, float, const char*> cases[] = {
      {{"Main", 2048, 512, 4, 1, "下载中", 2, 3}, 0.25F, "Main (2/3) | 下载中 | 25.00% | 512/2048 bytes | 1/4"},
      {{"Main", 0, 5, 0, 0}, 0, "Main |  | 0.00% | 5/0 bytes | 0/0"},
      {{"Main", 2, 3, 1, 1, "s", 1, 0}, 1.5F, "Main | s | 150.00% | 3/2 bytes | 1/1"},
  };
  for (const auto& [progress, share, text] : cases) {
    EXPECT_EQ(progress.Progress(), share);
    EXPECT_EQ(progress.ToString(), text);
  }
}

}  // namespace
}  // namespace Assets::AOTScript
