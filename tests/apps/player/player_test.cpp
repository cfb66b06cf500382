/*
 * Starts the player as a process of its own on client files that the fixture ships, and checks its
 * exit code, its printed lines and its screenshot. `Run` reads the player's output through a pipe
 * and can signal it once a given line appears. A run therefore ends by a signal, by its frame
 * limit or by an error; without one of these the test would wait forever.
 */
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "launch/sample_content.h"
#include "platform/base/format.h"
#include "platform/view/bitmap.h"
#include "support/client_test.h"

namespace Ovra::Testing {
namespace {

using namespace ::testing;

class PlayerProgram : public ClientTest {
 protected:
  PlayerProgram() {
    Configure(PlayMode::Host);
    Ship(PlayMode::Host, "BootstrapPackage", BootstrapContent(1));
  }

  // The exit code, a blank, and the output. The player gets `signal` once it has printed `cue`.
  std::string Run(std::string_view arguments, std::string_view key, std::string_view cue = "no such line",
                  int signal = SIGTERM) const {
    // The shell prints its process id first, and `exec` then turns that same process into the
    // player, so the first line read is the id to signal. Without `exec` the signal could reach
    // the shell instead.
    std::FILE* const pipe =
        popen(Format("cd '{}' && echo $$ && OVRA_BUNDLE_ROOT_KEY={} exec '" PLAYER_PROGRAM "' {} 2>&1",
                     Scratch().string(), key, arguments)
                  .c_str(),
              "r");
    char line[4096];
    const pid_t player = std::stoi(std::fgets(line, sizeof line, pipe));
    std::string output;
    while (std::fgets(line, sizeof line, pipe)) {
      output += line;
      // Reading goes on after the signal, up to the end of the output, so what the player prints
      // while it shuts down is kept too.
      if (std::string_view(line).find(cue) != std::string_view::npos) kill(player, signal);
    }
    const int status = pclose(pipe);
    // A player killed by a signal gives -1, so a 0 after a signal means that it caught it and left
    // in order.
    return Format("{} {}", WIFEXITED(status) ? WEXITSTATUS(status) : -1, output);
  }

  static constexpr std::string_view Folders = "--client client --data new/data";
};

TEST_F(PlayerProgram, RunsTheHotUpdateCodeUntilASignalOrItsLastFrame) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EQ(Run(Folders, TestRootKey, "user of", signal), "0 counter 1 counts 1\nuser of counter 1 counts 2\n");
  }
  // The comparison is exact: a run of one frame prints nothing.
  EXPECT_EQ(Run(Format("{} --frames 1", Folders), TestRootKey), "0 ");
}

TEST_F(PlayerProgram, WithoutADisplayItTakesAScreenshotButOpensNoWindow) {
  // The player inherits the environment of the test, so these are gone for it as well.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}) unsetenv(name);
  ContentFiles content = BootstrapContent(1);
  content["Assets/000Resource/Bootstrap/Prefab/Launcher.prefab"] =
      R"({"components": [{"type": "CounterUser"}, {"type": "Camera", "background": "red"}]})";
  Ship(PlayMode::Host, "BootstrapPackage", content);

  EXPECT_THAT(Run(Format("{} --screenshot last.png", Folders), TestRootKey, "user of"), StartsWith("0 "));
  // Counted from zero, this is the last pixel of a 1280 by 720 picture, so the red background must
  // reach the far corner.
  EXPECT_EQ(Bitmap::FromPng(ReadFile(Scratch() / "last.png")).At(1279, 719), (Pixel{255, 0, 0, 255}));
  EXPECT_THAT(Run(Format("{} --window --frames 1", Folders), TestRootKey), ContainsRegex("^1 .*Cannot open a window"));
}

TEST_F(PlayerProgram, WithoutTheRightKeyNoCodeRunsAndTheErrorSaysWhy) {
  for (const auto& [key, reason] : {std::pair{std::string(), "root key is not set"},
                                    {std::string(64, 'c'), "not packed with this client's key"},
                                    {std::string(63, 'c'), "64 hexadecimal digits"}}) {
    // Eight digits in a row are enough to catch a key shown in part. "counts" is what the hot
    // update code prints when it runs.
    EXPECT_THAT(Run(Folders, key),
                AllOf(StartsWith("1 "), HasSubstr(reason), Not(HasSubstr("cccccccc")), Not(HasSubstr("counts"))));
  }
}

TEST_F(PlayerProgram, AnUnknownPlayModeIsNamed) {
  PutResource("CustomAssetPackageConfig.json", R"({"resourceEndpoints": {"playMode": 7}})");
  EXPECT_THAT(Run(Folders, TestRootKey), ContainsRegex("^1 .*本地资源初始化失败.*playMode is 7"));
}

TEST_F(PlayerProgram, ItsExitCodeTellsAWrongCommandLineFromABrokenClient) {
  for (const auto& [arguments, answer] : {std::pair{"--help", "^0 .*--frames"},
                                          {"--client absent --data data", "^2 .*absent"},
                                          {"--client client --data data --frames -1", "^2 .*--frames"},
                                          {"--client data --data data", "^1 .*CustomAssetPackageConfig"},
                                          {"--client client --data /dev/null/data", "^1 .*/dev/null/data"}}) {
    // Nothing can be created beneath `/dev/null`, yet that command line is well formed, hence 1
    // and not 2.
    EXPECT_THAT(Run(arguments, TestRootKey), ContainsRegex(answer)) << arguments;
  }
}

}  // namespace
}  // namespace Ovra::Testing
