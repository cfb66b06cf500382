/*
 * Checks on the test engine what the static DebugLogCore keeps, announces and saves. Messages
 * logged through EngineLog wait until the next Step() stores them, so a test logs, steps a frame,
 * then reads the entries or a saved file. Saves are tasks that Await() runs to their end; they
 * write into DataFolder().
 */
#include "core/debug_log_core.h"

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/base/file.h"
#include "platform/engine/device.h"
#include "platform/engine/resources.h"
#include "platform/engine/scenes.h"
#include "support/engine_test.h"

namespace Assets::AOTScript::Diagnostics {
namespace {

using namespace Ovra;
using namespace ::testing;

class Collector : public Testing::EngineTest {
 protected:
  Collector() { DebugLogCore::Install(); }

  static void Write(const std::string& text) { EngineLog::Write(LogKind::Log, text); }
};

struct BrokenPhone : Device {
  std::string Model() const override { return "Phone"; }
  std::string Name() const override { throw IoError("no name"); }
  // 3 * 524288 = 1572864 bytes, which the stamp prints as 1.5mb.
  std::size_t ResidentBytes() const override { return 3 << 19; }
};

TEST_F(Collector, SavesWhatAnyThreadLoggedCollapsedAndStampedByTheNextFrame) {
  Device::SetCurrent(std::make_unique<BrokenPhone>());
  PutResource("Main.json", "{}");
  Scenes::Load(*Resources::Load<ObjectTemplate>("Main"));
  // A step lasts 1/64 s here, so the messages are taken in by step 33: 33 / 64 = 0.515625, stamped
  // 0.516.
  Step(32);
  int changes = 0;
  const Disposable watch = DebugLogCore::OnChanged().Subscribe([&](Unit) { ++changes; });
  std::jthread([] {
    for (const LogKind kind : {LogKind::Error, LogKind::Log, LogKind::Warning}) EngineLog::Write(kind, "IoError: Lost");
    EngineLog::WriteException(std::make_exception_ptr(IoError("Lost")));
  }).join();
  EXPECT_EQ(DebugLogCore::Count(), 0);
  Step();
  EXPECT_EQ(changes, 4);

  EXPECT_EQ(Await(DebugLogCore::SaveToFileAsync("  ")), DataFolder() / "runtime_log.txt");
  // Equal text collapses across kinds: Error, Log and Warning share one x3 line, though each
  // raised its own change. The exception stays separate.
  EXPECT_THAT(ReadTextFile(DataFolder() / "runtime_log.txt"),
              StartsWith("\uFEFF[Error][0.516s][Main][fps 64.0][1.5mb][x3] IoError: Lost\n"
                         "[Exception][0.516s][Main][fps 64.0][1.5mb] IoError: Lost\n  at "));
}

TEST_F(Collector, KeepsTextThatIsNotUtf8AsValidUtf8) {
  // \xE9 is one bad byte and becomes one U+FFFD; \xE4\xB8, a three-byte character cut off after
  // two, becomes two.
  EngineLog::MessageLogged().Raise({LogKind::Warning, "r\xE9ponse \xE4\xB8", "\xFF at Reply", nullptr});
  Step();
  ASSERT_EQ(DebugLogCore::Count(), 1);
  EXPECT_EQ(DebugLogCore::GetAt(0)->Condition(), "r\uFFFDponse \uFFFD\uFFFD");
  EXPECT_EQ(DebugLogCore::GetAt(0)->StackTrace(), "\uFFFD at Reply");
  EXPECT_THAT(ReadTextFile(Await(DebugLogCore::SaveToFileAsync(""))),
              EndsWith("] r\uFFFDponse \uFFFD\uFFFD\n\uFFFD at Reply\n"));
}

TEST_F(Collector, SavesUnderTheLongestNameAndReportsAFailureUnlessItWasCancelled) {
  const std::string longest(255, 'n');
  EXPECT_EQ(Await(DebugLogCore::SaveToFileAsync(longest)), DataFolder() / longest);
  EXPECT_THROW(Await(DebugLogCore::SaveToFileAsync(longest + 'n')), IoError);

  std::stop_source stop;
  EXPECT_THROW(Await(DebugLogCore::SaveToFileAsync("no/folder.txt", stop.get_token())), IoError);
  stop.request_stop();
  EXPECT_THROW(Await(DebugLogCore::SaveToFileAsync("no/folder.txt", stop.get_token())), CancelledError);
}

TEST_F(Collector, ASaveRemovesTheDraftsOfKilledSavesOfItsFileAndNoOthers) {
  // A name this long leaves no room for a draft suffix, so its draft is cut: 240 characters plus
  // the 15 of ".0badf00d.draft" make 255 again.
  const std::string longest(255, 'n');
  const auto folder = DataFolder();
  // One is cut short to fit, and a game keeps a file of its own beside them.
  const std::vector<std::filesystem::path> killed{folder / "runtime_log.txt.0badf00d.draft",
                                                  folder / (longest.substr(0, 240) + ".0badf00d.draft")};
  // None of these is the saved file's name, eight hex digits and .draft: the digits are missing or
  // only seven.
  const std::vector<std::filesystem::path> kept{folder / "deck.draft", folder / "runtime_log.txt.draft",
                                                folder / "runtime_log.txt.0badf00.draft"};
  for (const auto& path : killed) Testing::PutFile(path, "half");
  for (const auto& path : kept) Testing::PutFile(path, "mine");
  AtomicFileWriter anotherSave(folder / "runtime_log.txt");  // As another process saves it: the lock is not ours.
  anotherSave.Write(AsBytes("whole"));

  Await(DebugLogCore::SaveToFileAsync(""));
  Await(DebugLogCore::SaveToFileAsync(longest));
  for (const auto& path : killed) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const auto& path : kept) EXPECT_EQ(ReadTextFile(path), "mine") << path;
  // Commit needs its draft, so this also shows that the saves spared one still in use.
  anotherSave.Commit();
  EXPECT_EQ(ReadTextFile(folder / "runtime_log.txt"), "whole");
}

TEST_F(Collector, SavesThatBeginAsTheClientQuitsAreWritten) {
  constexpr int Savers = 20;
  struct Saver final : Component {
    void OnQuit() override { SaveTwice(Name()).Forget(); }
    // Static and by value, because the coroutine resumes after OnQuit() has returned and must not
    // depend on the component.
    static Task<> SaveTwice(std::string name) {
      co_await DebugLogCore::SaveToFileAsync(name + "a");
      co_await DebugLogCore::SaveToFileAsync(name + "b");
    }
  };
  for (int i = 0; i < Savers; ++i) SceneObject::Create(std::to_string(i))->AddComponent<Saver>();
  Engine::Quit();
  // Every entry in the folder counts, so 40 also means that no draft was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(DataFolder()), {}), 2 * Savers);
}

TEST_F(Collector, TrimsByCountInBatches) {
  for (int i = 0; i <= 3000; ++i) Write(std::to_string(i));
  // The batch of 64 takes 0 to 63, so this repeat finds no earlier twin and becomes a new entry:
  // 3002 - 64 = 2938.
  Write("63");
  Step();
  EXPECT_EQ(DebugLogCore::Count(), 2938);
  EXPECT_EQ(DebugLogCore::GetAt(0)->Condition(), "64");
  EXPECT_EQ(DebugLogCore::GetAt(2937)->Condition(), "63");
  EXPECT_FALSE(DebugLogCore::GetAt(2938) || DebugLogCore::GetAt(-1));
}

TEST_F(Collector, TrimsBySizeButNeverTheNewest) {
  // An entry costs 2 bytes per UTF-16 unit plus 64. "中" is one unit, so with the a's both entries
  // fill 8 MiB exactly and stay; counted by its three UTF-8 bytes it would exceed the limit.
  constexpr std::size_t UnitsOfTwoEntries = (8 * 1024 * 1024 - 2 * 64) / 2;
  Write("中");
  Write(std::string(UnitsOfTwoEntries - 1, 'a'));
  Step();
  EXPECT_EQ(DebugLogCore::Count(), 2);
  // Alone this is 136 bytes over the limit, yet it is kept as the newest.
  Write(std::string(UnitsOfTwoEntries + 100, 'b'));
  Step();
  ASSERT_EQ(DebugLogCore::Count(), 1);
  EXPECT_EQ(DebugLogCore::GetAt(0)->Condition().front(), 'b');
}

TEST_F(Collector, ASubscriberMayLogAndClear) {
  const Disposable watch = DebugLogCore::OnChanged().Subscribe([](Unit) {
    if (DebugLogCore::Count() != 2) return;
    DebugLogCore::Clear();
    // Logged during delivery, this waits for the next step; the current one ends with nothing
    // stored.
    Write("later");
  });
  Write("a");
  Write("b");
  Step();
  EXPECT_EQ(DebugLogCore::Count(), 0);
  Step();
  EXPECT_EQ(DebugLogCore::GetAt(0)->Condition(), "later");
}

TEST_F(Collector, AFailingSubscriberLosesNoMessageAndIsLoggedOnceAFrame) {
  const Disposable watch = DebugLogCore::OnChanged().Subscribe([](Unit) { throw IoError("console"); });
  for (const char* text : {"a", "b", "c"}) Write(text);
  Step();
  EXPECT_EQ(DebugLogCore::Count(), 3);
  EXPECT_EQ(DebugLogCore::SampleCount(), 1);
  EXPECT_THAT(log.Lines(), ElementsAre("L a", "L b", "L c", "X IoError: console"));
}

TEST_F(Collector, StoppingFromASubscriberLeavesNothing) {
  const Disposable watch = DebugLogCore::OnChanged().Subscribe([](Unit) {
    // The notice for "a" stops collecting in mid-delivery, so "b" and "c" must not be stored after
    // it.
    if (DebugLogCore::IsCollecting()) DebugLogCore::SetCollecting(false);
  });
  for (const char* text : {"a", "b", "c"}) Write(text);
  Step();
  EXPECT_EQ(DebugLogCore::Count(), 0);
}

TEST_F(Collector, KeepsFiveMinutesOfSamplesUntilItIsStopped) {
  // 350 s at a sample per 0.5 s gives 700, from 0.25 s on. The newest 600 stay, so the first is at
  // 0.25 + 100 * 0.5 = 50.25.
  for (int i = 0; i < 1400; ++i) Engine::Step(0.25);
  EXPECT_EQ(DebugLogCore::SampleCount(), 600);
  EXPECT_EQ(DebugLogCore::GetSampleAt(0).TimeSeconds(), 50.25F);
  EXPECT_EQ(DebugLogCore::GetSampleAt(599).Fps(), 4);
  EXPECT_EQ(DebugLogCore::GetSampleAt(600).Fps(), 0);

  Write("queued");
  DebugLogCore::SetCollecting(false);
  // While the pump object exists, Install() does not restart a stopped collector; once it is
  // destroyed, Install() starts afresh without the old messages.
  DebugLogCore::Install();
  Write("unheard");
  Engine::Step(0);
  EXPECT_EQ(DebugLogCore::SampleCount(), 0);

  SceneObject::Find("DebugLogPump")->DestroyNow();
  DebugLogCore::Install();
  Engine::Step(0);
  EXPECT_EQ(DebugLogCore::SampleCount(), 1);
  EXPECT_EQ(DebugLogCore::Count(), 0);
}

TEST_F(Collector, DescribesTheDeviceAsFarAsItCan) {
  Screen::SetDpi(95.6F);
  EXPECT_THAT(DebugLogCore::GetDeviceInfoText(), EndsWith("\n最大纹理尺寸：0\n分辨率：1280 × 720  DPI 96\n"));
  Device::SetCurrent(std::make_unique<BrokenPhone>());
  // The report keeps the lines before Name() threw and ends with the error.
  EXPECT_EQ(DebugLogCore::GetDeviceInfoText(),
            "应用版本：\n运行平台：LinuxPlayer\n设备型号：Phone\n读取设备信息失败：no name\n");
}

}  // namespace
}  // namespace Assets::AOTScript::Diagnostics
