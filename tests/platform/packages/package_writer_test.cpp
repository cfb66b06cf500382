/*
 * Packs content whose bundles an encryptor refuses, then checks the error text and that the output
 * folder stays as it was. Each case gets a temporary folder of its own, so nothing carries over to
 * the next.
 */
#include "platform/packages/package_writer.h"

#include <gmock/gmock.h>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/packages/content_folder.h"
#include "support/temp_folder.h"

namespace Ovra::Testing {
namespace {

using namespace ::testing;

TEST(PackageWriter, NamesTheFileOrTheFolderWhoseBundleIsTooLargeToEncryptAndChangesNothing) {
  const std::string large(ContentFolder::LargeFileSize, 'm');
  // The large file is refused under its own name. In the second case each text of 100 bytes is
  // within the encryptor's limit of 150, and only the two together, 200, exceed it, so the message
  // names their folder.
  const std::tuple<std::vector<std::pair<const char*, std::string>>, std::string> cases[] = {
      {{{"Music/Theme.ogg", large}, {"Town/a.txt", "1"}}, "^'Music/Theme.ogg' is too large: Too much\\.$"},
      {{{"Town/a.txt", std::string(100, 'a')}, {"Town/b.txt", std::string(100, 'b')}, {"c.txt", "1"}},
       "^The files of the folder 'Town/' share one bundle, which is too large: Too much\\. Split the folder into "
       "several\\.$"},
  };
  for (const auto& [files, answer] : cases) {
    const TempFolder folder;
    for (const auto& [location, text] : files) PutFile(folder.Path() / "content" / location, text);
    // The draft is there before packing starts, so finding it afterwards shows that a failing pack
    // does not clean up first.
    const auto draft = folder.Path() / "out/0123.bundle.0011aabb.draft";
    PutFile(draft, "left by a killed run");
    const BundleEncryptor encrypt = [](ByteView plaintext, std::string_view) {
      if (plaintext.size() > 150) throw ArgumentOutOfRangeError("Too much.", "plaintext", plaintext.size());
      return Bytes(plaintext.begin(), plaintext.end());
    };
    try {
      WritePackage({"Game", "1", folder.Path() / "content", folder.Path() / "out", encrypt});
      ADD_FAILURE() << answer;
    } catch (const InvalidDataError& error) {
      EXPECT_THAT(error.what(), ContainsRegex(answer));
    }
    EXPECT_FALSE(FileExists(folder.Path() / "out/Game.version")) << answer;
    EXPECT_TRUE(FileExists(draft)) << "A failed pack leaves the folder as it was. " << answer;
  }
}

}  // namespace
}  // namespace Ovra::Testing
