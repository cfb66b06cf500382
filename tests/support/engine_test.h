#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/async/task.h"
#include "platform/engine/engine.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

// Expects `statement` to throw a `Type` whose message is `message`: a text or a matcher.
#define EXPECT_ERROR(statement, Type, message) \
  EXPECT_THAT([&] { (void)(statement); }, ::testing::ThrowsMessage<Type>(::testing::Matcher<std::string>(message)))

namespace Ovra::Testing {

// A started engine with an empty client folder and an empty data folder. It quits after the test, before the members
// of a derived fixture are destroyed.
class EngineTest : public ::testing::Test {
 protected:
  static constexpr double FrameTime = 1.0 / 64;  // Exact in binary, so that sums of frames are too.

  EngineTest();
  void TearDown() override;

  std::filesystem::path Scratch() const { return _folder.Path(); }
  std::filesystem::path ClientFolder() const { return Scratch() / "client"; }
  std::filesystem::path DataFolder() const { return Scratch() / "data"; }

  // Puts a file among the built-in resources.
  void PutResource(std::string_view fileName, std::string_view content) const;

  static void ChangeSettings(const std::function<void(HostSettings&)>& change);

  static void Step(int frames = 1);

  // Runs frames until `condition` holds. Throws, with the log so far, if it does not within a generous deadline.
  void StepUntil(const std::function<bool()>& condition) const;

  // Runs frames until the task ends, and gives its result or throws its failure.
  template <class T>
  T Await(const Task<T>& task) const {
    StepUntil([&] { return task.IsDone(); });
    return task.Result();
  }

  LogCapture log;

 private:
  TempFolder _folder;
};

}  // namespace Ovra::Testing
