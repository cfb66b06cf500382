/*
 * Runs the packing program as a process of its own inside a temporary folder and checks its exit
 * code, its output and the files it leaves. The fixture first writes three small content files;
 * `Run` then builds one shell command, and `FilesIn` reads a folder back as a map, so that whole
 * results can be compared. Where exact bytes matter, `Pack` makes the expected files beside them.
 * Tests assign `package` between runs to act for another package, and the value stays until the
 * next assignment.
 */
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/base/file.h"
#include "platform/base/format.h"
#include "support/packed_content.h"
#include "support/temp_folder.h"

namespace Ovra::Testing {
namespace {

namespace fs = std::filesystem;
using namespace ::testing;

class PackProgram : public Test {
 protected:
  PackProgram() {
    for (const auto& [location, text] : content) PutFile(Path("content") / location, text);
  }

  fs::path Path(const char* relative) const { return folder.Path() / relative; }

  // The exit code, a blank, and the output.
  std::string Run(std::string_view arguments, std::string_view key = TestRootKey) const {
    // The `cd` makes the relative paths in the arguments land in the temporary folder. The key is
    // set for this one command only. The quotes around the package let blanks, `?` and `#` through
    // the shell, but a name with a single quote in it would end them early. Each run overwrites
    // the output of the one before.
    const int status = std::system(Format("cd '{}' && OVRA_BUNDLE_ROOT_KEY={} '" PACK_PROGRAM
                                          "' --content content --package '{}' {} >output 2>&1",
                                          folder.Path().string(), key, package, arguments)
                                       .c_str());
    return Format("{} {}", WEXITSTATUS(status), ReadTextFile(Path("output")));
  }

  ContentFiles FilesIn(const char* relative) const {
    ContentFiles files;
    // Looks at one level only and throws if the folder is missing, so an empty result means a
    // folder that exists. Drafts are listed too.
    for (const auto& entry : fs::directory_iterator(Path(relative))) {
      files[entry.path().filename()] = ReadTextFile(entry);
    }
    return files;
  }

  const ContentFiles content = {{"a/one", "plain secret"}, {"a/two", "2"}, {"b/three", "3"}};
  std::string package = "Game";
  TempFolder folder;
};

TEST_F(PackProgram, WritesReproducibleEncryptedBytesForTheClientAndForAHost) {
  EXPECT_THAT(Run("--version 101 --client client"), StartsWith("0 Game 101: 3 files in 2 bundles"));
  EXPECT_THAT(Run("--version 101 --remote cdn --base 3"), StartsWith("0 "));
  // The client's copy is compared with a pack made without a base, the host's with one made for
  // base 3. Equal encrypted bytes mean that nothing random goes into them.
  Pack(Path("built-in"), "Game", "101", content);
  Pack(Path("published"), "Game", "101", content, 3);

  EXPECT_THAT(FilesIn("built-in"), AllOf(SizeIs(5), Each(Pair(_, Not(HasSubstr("plain secret"))))));
  EXPECT_EQ(FilesIn("client/StreamingAssets/Packages/Game"), FilesIn("built-in"));
  EXPECT_EQ(FilesIn("cdn/base-3/hot/h-101/Game"), FilesIn("published"));
}

TEST_F(PackProgram, PublishesUnderThePlainNameOfThePackage) {
  package = "Why? #2 100%";
  // The folder and the version file keep the blanks, `?`, `#` and `%` as they are, with no URL
  // escapes.
  EXPECT_THAT(Run("--version 101 --remote cdn --base 3"), StartsWith("0 "));
  EXPECT_THAT(FilesIn("cdn/base-3/hot/h-101/Why? #2 100%"), Contains(Key("Why? #2 100%.version")));
}

TEST_F(PackProgram, NeverChangesAPublishedVersion) {
  constexpr const char* Remote = "--version 101 --remote cdn --base 3";
  constexpr const char* Folder = "cdn/base-3/hot/h-101/Game";
  Run("--version 101 --client client");
  Run(Remote);
  // Taken before one file is removed, so the comparison further down also shows that the repeated
  // run put that file back.
  const ContentFiles published = FilesIn(Folder);
  fs::remove(Path(Folder) / published.begin()->first);
  EXPECT_THAT(Run(Remote), StartsWith("0 "));

  const fs::path draft = Path(Folder) / "0123.bundle.0011aabb.draft";
  PutFile(draft, "left by a killed run");
  EXPECT_THAT(Run(Remote, std::string(64, 'c')), ContainsRegex("^1 .*Version 101 of package 'Game' .*another key"));
  PutFile(Path("content/a/two"), "changed");
  EXPECT_THAT(Run(Remote), ContainsRegex("^1 .*published already"));
  EXPECT_TRUE(fs::exists(draft)) << "A refused run changes nothing on the host.";
  // Removed by the test itself, since the comparison below would count it as an extra file.
  fs::remove(draft);
  EXPECT_EQ(FilesIn(Folder), published);
  // The changed content was refused on the host under this number, but a client folder takes it.
  EXPECT_THAT(Run("--version 101 --client client"), StartsWith("0 "));
}

TEST_F(PackProgram, RefusesAKeyThatDoesNotOpenTheVersionsPublishedForItsBase) {
  const std::string otherKey(64, 'c');
  Run("--version 101 --remote cdn --base 3");
  Run("--version 102 --remote cdn --base 3");
  // Version 1 of `Other` is also below the published 102, yet the answer is about the key. It
  // names `Game`, so the key is checked against the whole base and not just the package being
  // packed. Either published version may be the one named.
  const std::tuple<const char*, const char*, std::string> refused[] = {
      {"Game", "103", "Version 10[12] of package 'Game' in cdn/base-3 was packed with another key"},
      {"Other", "1", "Version 10[12] of package 'Game' in cdn/base-3 .*set OVRA_BUNDLE_ROOT_KEY"},
  };
  for (const auto& [name, version, answer] : refused) {
    package = name;
    EXPECT_THAT(Run(Format("--version {} --remote cdn --base 3", version), otherKey),
                AllOf(ContainsRegex("^1 ovra-pack: " + answer), Not(HasSubstr(otherKey))))
        << name;
    EXPECT_FALSE(fs::exists(Path(Format("cdn/base-3/hot/h-{}", version).c_str()))) << name;
  }

  // `package` is still `Other` here. This run puts its version 101 into base 4 under the other
  // key, which is why the last run of this test, with the usual key, is refused there.
  EXPECT_THAT(Run("--version 101 --remote cdn --base 4", otherKey), StartsWith("0 "));
  EXPECT_THAT(Run("--version 101 --client client", otherKey), StartsWith("0 "));
  package = "Game";
  EXPECT_THAT(Run("--version 103 --remote cdn --base 3"), StartsWith("0 "));
  EXPECT_THAT(Run("--version 104 --remote cdn --base 4"), ContainsRegex("^1 .*Version 101 .* in cdn/base-4"));
}

TEST_F(PackProgram, RefusesAVersionBelowOnePublishedForItsBaseAndSaysHowToGoBack) {
  Run("--version 104 --remote cdn --base 3");
  Run("--version 105 --remote cdn --base 3");
  // The draft lies in the folder of 104, which is neither the refused version nor the highest one.
  const fs::path draft = Path("cdn/base-3/hot/h-104/Game/0123.bundle.0011aabb.draft");
  PutFile(draft, "left by a killed run");
  const std::string answer =
      "^1 ovra-pack: Version 105 of package 'Game' is published for this base already, above 99, .*To roll back, let "
      "the version service offer an earlier published version, or publish the old content under a new number above "
      "105\\.";
  // `Other` has published nothing, but is held to the same limit: the highest version counts for
  // the base, not for each package.
  for (const char* name : {"Game", "Other"}) {
    package = name;
    EXPECT_THAT(Run("--version 99 --remote cdn --base 3"), ContainsRegex(answer)) << name;
  }
  EXPECT_FALSE(fs::exists(Path("cdn/base-3/hot/h-99")));
  EXPECT_TRUE(fs::exists(draft)) << "A refused run changes nothing on the host.";

  // The other packages of the highest version, another base and a client are free.
  EXPECT_THAT(Run("--version 105 --remote cdn --base 3"), StartsWith("0 "));
  EXPECT_THAT(Run("--version 99 --remote cdn --base 4"), StartsWith("0 "));
  EXPECT_THAT(Run("--version 99 --client client"), StartsWith("0 "));
}

TEST_F(PackProgram, NamesADamagedVersionFileOfAnotherPackage) {
  Run("--version 101 --remote cdn --base 3");
  for (const char* damage : {"", "junk/.."}) {
    // `Game` has the damaged file while `Other` is being packed. As 102 is above 101, the order of
    // versions gives no reason to refuse the run.
    PutFile(Path("cdn/base-3/hot/h-101/Game/Game.version"), damage);
    package = "Other";
    EXPECT_THAT(Run("--version 102 --remote cdn --base 3"),
                ContainsRegex("^1 ovra-pack: The version file 'cdn/base-3/hot/h-101/Game/Game.version' is damaged: "))
        << damage;
  }
}

TEST_F(PackProgram, LeavesInAFolderTheFilesOfItsVersionAloneAndNoDraftOfAKilledRun) {
  const char* const draft = "0123.bundle.0011aabb.draft";
  PutFile(Path("cdn/base-3/hot/h-101/Game") / draft, "left by a killed run");
  PutFile(Path("client/StreamingAssets/Packages/Game") / draft, "left by a killed run");
  // Three versions go into the same client folder, each with another `a/two`. Only what a fresh
  // pack of version 3 holds may be left, so the files of versions 1 and 2 must go along with the
  // draft.
  for (const char* version : {"1", "2", "3"}) {
    PutFile(Path("content/a/two"), version);
    EXPECT_THAT(Run(Format("--version {} --client client", version)), StartsWith("0 ")) << version;
  }
  // Repeats in memory the last change made on disk, as `content` itself stays the same.
  ContentFiles last = content;
  last["a/two"] = "3";
  Pack(Path("fresh"), "Game", "3", last);
  EXPECT_EQ(FilesIn("client/StreamingAssets/Packages/Game"), FilesIn("fresh"));

  package = "Other";
  EXPECT_THAT(Run("--version 102 --remote cdn --base 3"), StartsWith("0 "));
  // Publishing `Other` as 102 also clears the draft from the folder of `Game` under 101.
  EXPECT_THAT(FilesIn("cdn/base-3/hot/h-101/Game"), IsEmpty());
}

TEST_F(PackProgram, SaysWhatIsWrongAndWritesNothing) {
  // Code 2 comes with an answer that names an option; a bad key, an unusable version name or a
  // folder that cannot be made gives 1. In the fourth case the target is an existing file, so no
  // folder can be made there.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"--version 1 --client out", "", "^1 .*OVRA_BUNDLE_ROOT_KEY"},
      {"--version 1 --client out", "c0ffee", "^1 .*OVRA_BUNDLE_ROOT_KEY"},
      {"--version ../1 --client out", TestRootKey, "^1 .*version must be"},
      {"--version 1 --client content/a/one", TestRootKey, "^1 .*Cannot create"},
      {"--version 007 --remote out --base 1", TestRootKey, "^2 --version: .*positive whole number"},
      {"--version 1 --remote out --base 1.0.0", TestRootKey, "^2 --base: .*positive whole number"},
      {"--version 1 --remote out --base 010", TestRootKey, "^2 --base: .*positive whole number"},
      {"--version 1 --remote out", TestRootKey, "^2 .*--base"},
      {"--version 1", TestRootKey, "^2 .*--client"},
  };
  for (const auto& [arguments, key, answer] : cases) {
    EXPECT_THAT(Run(arguments, key), AllOf(ContainsRegex(answer), Not(HasSubstr("c0ffee")))) << arguments;
  }
  EXPECT_FALSE(fs::exists(Path("out")));
}

TEST_F(PackProgram, RefusesATemplateOrSceneThatIsNotJsonNamingWhere) {
  for (const char* location : {"a/Door.prefab", "Town.scene"}) {
    PutFile(Path("content") / location, "{\n  \"name\": \"Door\",\n}\n");
    EXPECT_THAT(Run("--version 1 --client out"),
                ContainsRegex(Format("^1 ovra-pack: '{}' is not a template: .*line 3, column 1", location)));
    // Otherwise the next run could name this file instead of its own, and the last run could not
    // succeed.
    fs::remove(Path("content") / location);
  }
  // The same kind of fault in a `.txt` file is no error. This run writes to `client`, so `out`
  // still shows whether a refused run wrote anything.
  PutFile(Path("content/Notes.txt"), "{ not JSON");
  EXPECT_THAT(Run("--version 1 --client client"), StartsWith("0 "));
  EXPECT_FALSE(fs::exists(Path("out")));
}

}  // namespace
}  // namespace Ovra::Testing
