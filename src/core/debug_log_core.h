#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "core/debug_log_entry.h"
#include "platform/async/subject.h"
#include "platform/async/task.h"

namespace Ovra {
struct LogMessage;
}  // namespace Ovra

namespace Assets::AOTScript::Diagnostics {

// Keeps a bounded history of the engine log, with repeats collapsed, and five minutes of frame-rate and memory samples,
// for an in-game console. Messages come from any thread and appear with the next frame. Main thread only.
class DebugLogCore {
 public:
  DebugLogCore() = delete;

  static bool IsSupported() { return true; }
  static bool IsInstalled();

  // Creates the pump and starts collecting. Does nothing while there is a pump.
  static void Install();

  static bool IsCollecting();

  // Stopping discards the history and the samples.
  static void SetCollecting(bool enabled);

  // Oldest first. Out of range gives null.
  static int Count();
  static std::shared_ptr<const DebugLogEntry> GetAt(int index);

  // Oldest first. Out of range gives the all-zero sample.
  static int SampleCount();
  static DebugLogSample GetSampleAt(int index);

  // After every collected message and every clear. A subscriber's error loses no message; a frame's first is logged.
  static Ovra::Observable<Ovra::Unit> OnChanged();

  // Discards the messages, but not the samples.
  static void Clear();

  // Never throws: where a fact cannot be read, the text ends with the reason.
  static std::string GetDeviceInfoText();

  // Writes the history into the persistent data folder, by default as "runtime_log.txt", and gives the full path. The
  // token does not stop the write; it only makes the call end as cancelled.
  static Ovra::Task<std::string> SaveToFileAsync(std::string fileName, std::stop_token cancellationToken = {});

 private:
  class DebugLogPump;

  static void OnLogMessage(const Ovra::LogMessage& message);
  static void DrainOnMainThread(float fps);
  static void RecordSample(float fps);
  static void AppendEntry(const std::shared_ptr<DebugLogEntry>& entry);
  static std::string BuildTextSnapshot();
};

}  // namespace Assets::AOTScript::Diagnostics
