/*
 * Runs an engine by hand for each test, in frames of fixed length on the calling thread. Waiting
 * therefore means stepping until a condition holds, and TearDown quits the engine.
 */
#include "support/engine_test.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/base/file.h"

namespace Ovra::Testing {

EngineTest::EngineTest() {
  // An earlier test in this process has quit the application, so a second one stops here.
  if (Application::IsQuitting()) throw std::logic_error("One test per process: use ctest or --gtest_filter.");
  CreateFolders(ClientFolder());
  CreateFolders(DataFolder());
  Engine::Start({.dataPath = ClientFolder(), .persistentDataPath = DataFolder()});
}

void EngineTest::TearDown() { Engine::Quit(); }

void EngineTest::PutResource(std::string_view fileName, std::string_view content) const {
  PutFile(ClientFolder() / "Resources" / fileName, content);
}

void EngineTest::ChangeSettings(const std::function<void(HostSettings&)>& change) {
  HostSettings settings = Application::Settings();
  change(settings);
  Application::Configure(settings);
}

void EngineTest::Step(int frames) {
  for (int i = 0; i < frames; ++i) Engine::Step(FrameTime);
}

// The condition is checked before each frame, so one that already holds runs none.
void EngineTest::StepUntil(const std::function<bool()>& condition) const {
  using namespace std::chrono_literals;
  // Real time, not engine time: 64 frames are one engine second, however fast they run.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("Timed out. The log: " + ::testing::PrintToString(log.Lines()));
    }
    Step();
    std::this_thread::sleep_for(100us);  // Leaves the processor to the threads that are being waited for.
  }
}

}  // namespace Ovra::Testing
