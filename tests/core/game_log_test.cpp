// As in a release build, whatever this one is.
#undef OVRA_DEVELOPMENT_BUILD
#include "core/game_log.h"

#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif

#include <thread>

#include "platform/base/format.h"
#include "support/engine_test.h"

namespace Ovra::Logging {
namespace {

using namespace ::testing;
using Logging = Testing::EngineTest;

TEST_F(Logging, WritesStampedLinesThatTheMaskOrTheTagAllows) {
  std::string raw;
  // Overwritten by each message. The default mask drops the first Log, so what remains is the raw
  // text of the warning, whose empty tag is written as General.
  const Disposable watch = EngineLog::MessageLogged().Subscribe([&](const LogMessage& message) { raw = message.text; });
  GameLog::Log("Asset", "dropped");
  GameLog::LogWarning("", "");
  EXPECT_THAT(raw, MatchesRegex(R"(\[[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\]\[General\] )"));

  LogSettings::SetTagCategories("Asset", LogCategory::All);
  // A tag's own setting overrides the mask both ways: All lets Asset's plain log through, None
  // silences even errors under General, the tag of calls without one. Tags are case-sensitive.
  LogSettings::SetTagCategories("General", LogCategory::None);
  GameLog::Log("Asset", "shown");
  GameLog::Log("asset", "dropped");
  GameLog::LogError("dropped");
  EXPECT_THAT(log.Lines(), ElementsAre("W [General] ", "L [Asset] shown"));
}

TEST_F(Logging, AnErrorObjectIsAppendedOrHandedOnAsItIs) {
  const auto error = std::make_exception_ptr(IoError("Full."));
  GameLog::LogError("Save", "Failed", error);
  // A null error adds nothing to the text, and LogException() with null writes no line at all.
  GameLog::LogError("Save", "Failed", std::exception_ptr());
  GameLog::LogException("Save", error);
  GameLog::LogException("Save", nullptr);
  EXPECT_THAT(log.Lines(),
              ElementsAre(StartsWith("E [Save] Failed\nIoError: Full.\n  at "), "E [Save] Failed", "X IoError: Full."));
}

TEST_F(Logging, AListenerThatLogsIsHeardInsideItsCall) {
  const Disposable mirror = EngineLog::MessageLogged().Subscribe([](const LogMessage& message) {
    // The mirrored line does not end in "Saved", which keeps this listener from calling itself
    // without end.
    if (message.text.ends_with("Saved")) GameLog::LogError("Mirror", Format("Could not mirror {} bytes", 5));
  });
  std::vector<std::string> heard;
  const Disposable later =
      EngineLog::MessageLogged().Subscribe([&](const LogMessage& message) { heard.emplace_back(message.text); });
  GameLog::LogWarning("Save", "Saved");
  // The nested line reaches `later` before the outer one does, because `mirror` publishes it from
  // inside its own turn. The fixture's log has them in call order.
  EXPECT_THAT(heard, ElementsAre(EndsWith("[Mirror] Could not mirror 5 bytes"), EndsWith("[Save] Saved")));
  EXPECT_THAT(log.Lines(), ElementsAre("W [Save] Saved", "E [Mirror] Could not mirror 5 bytes"));
}

TEST_F(Logging, TheEngineFilterFollowsOnlyRealChangesOfTheMask) {
  // The mask already has this value, so the filter is not touched; Initialize() is what first
  // applies it.
  LogSettings::SetCategories(LogSettings::DefaultCategories);
  EXPECT_EQ(EngineLog::Filter(), LogKind::Log);
  GameLog::Initialize();
  EXPECT_EQ(EngineLog::Filter(), LogKind::Warning);

  LogSettings::SetCategories(LogCategory::None);
  // With an empty mask the filter still lets errors pass, but not asserts.
  EngineLog::Write(LogKind::Assert, "dropped");
  EngineLog::Write(LogKind::Error, "shown");
  EXPECT_THAT(log.Lines(), ElementsAre("E shown"));

  EngineLog::SetFilter(LogKind::Log);
  // A second Initialize() leaves a filter set by hand alone. The reset below does move it, as the
  // mask changes from None back to the default.
  GameLog::Initialize();
  EXPECT_EQ(EngineLog::Filter(), LogKind::Log);
  LogSettings::SetMessageSuppressed("Ping", true);
  LogSettings::SetTagCategories("UI", LogCategory::Log);
  EXPECT_TRUE(LogSettings::IsMessageSuppressed("Ping") && !LogSettings::IsMessageSuppressed("ping"));
  LogSettings::ResetToDefaults();
  EXPECT_EQ(EngineLog::Filter(), LogKind::Warning);
  EXPECT_TRUE(LogSettings::Tags().empty() && LogSettings::SuppressedMessageNames().empty());
}

TEST_F(Logging, ATagHasAnEntryExactlyWhileItHoldsASetting) {
  const auto names = [] {
    std::string all;
    for (const auto& entry : LogSettings::Tags()) all += entry.Name();
    return all;
  };
  Color color;
  for (const char* tag : {"A", "", "B", "C"}) LogSettings::SetTagColor(tag, {1, 0, 0, 1});
  // Disabling hides B's colour without deleting it. Once the colour is cleared, the disabled flag
  // alone keeps the entry; enabling it again below restores the default and B disappears.
  LogSettings::SetTagColorEnabled("B", false);
  EXPECT_FALSE(LogSettings::TryGetTagColor("B", color) || LogSettings::IsTagColorEnabled("B"));
  LogSettings::ClearTagColor("B");
  LogSettings::ClearTagCategories("D");
  EXPECT_EQ(names(), "ABC");

  EXPECT_TRUE(LogSettings::RemoveTag("A"));
  EXPECT_FALSE(LogSettings::RemoveTag("A"));
  LogSettings::SetTagColorEnabled("B", true);
  EXPECT_EQ(names(), "C");
  EXPECT_TRUE(LogSettings::TryGetTagColor("C", color));
  EXPECT_EQ(color, (Color{1, 0, 0, 1}));
}

TEST_F(Logging, ThreadsLogWhileTheSettingsChange) {
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([] {
        for (int i = 0; i < 500; ++i) GameLog::LogError("Net", "x");
      });
    }
    for (int i = 0; i < 500; ++i) {
      LogSettings::SetTagCategories(std::to_string(i), LogCategory::None);
      // Net admits errors at every moment, by this setting or by the mask, so all 4 * 500 lines
      // must arrive despite the changes.
      LogSettings::SetTagCategories("Net", LogCategory::Error);
      LogSettings::SetCategories(LogCategory::All);
      LogSettings::ResetToDefaults();
    }
  }
  EXPECT_EQ(log.Lines().size(), 2000U);
}

TEST_F(Logging, DevelopCallsEvaluateNothingInAReleaseBuild) {
  int evaluated = 0;
  GameLog::DevelopLog(std::to_string(++evaluated));
  GameLog::DevelopLogWarning("Tag", std::to_string(++evaluated));
  GameLog::DevelopLogError(std::to_string(++evaluated));
  EXPECT_EQ(evaluated, 0);
}

#if __has_feature(address_sanitizer)
TEST_F(Logging, ADroppedLineAllocatesNothing) {
  // Static, since the hook is a plain function pointer and its lambda can capture nothing.
  static int allocations = 0;
  // Long enough that copying it into a std::string would allocate.
  constexpr std::string_view LongTag = "a tag that is too long for any small string";
  __sanitizer_install_malloc_and_free_hooks([](const volatile void*, std::size_t) { ++allocations; },
                                            [](const volatile void*) {});
  const auto allocationsOfLogging = [&] {
    allocations = 0;
    GameLog::Log(LongTag, "a message that is too long for any small string");
    return allocations;
  };
  EXPECT_EQ(allocationsOfLogging(), 0);
  LogSettings::SetTagCategories(LongTag, LogCategory::Error);
  EXPECT_EQ(allocationsOfLogging(), 0);
  LogSettings::SetTagCategories(LongTag, LogCategory::Log);
  // Checks the hook itself: a line that is written does allocate, so the zeros above mean
  // something.
  EXPECT_GT(allocationsOfLogging(), 0);
}
#endif

}  // namespace
}  // namespace Ovra::Logging
