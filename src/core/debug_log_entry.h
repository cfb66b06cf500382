#pragma once

#include <cstdint>
#include <string>

namespace Assets::AOTScript::Diagnostics {

enum class DebugLogLevel : std::int32_t { Log, Warning, Error, Assert, Exception };

// One collected message, or a run of identical ones. Level and stamps are those of the first. Main thread only.
class DebugLogEntry final {
 public:
  DebugLogLevel Level() const { return _level; }
  const std::string& Condition() const { return _condition; }
  const std::string& StackTrace() const { return _stackTrace; }

  // As of the frame that collected it.
  float TimeSeconds() const { return _timeSeconds; }
  const std::string& SceneName() const { return _sceneName; }
  float Fps() const { return _fps; }
  float MemoryMb() const { return _memoryMb; }

  // Grows with every repeat.
  int Count() const { return _count; }

 private:
  friend class DebugLogCore;

  DebugLogLevel _level = DebugLogLevel::Log;
  std::string _condition;
  std::string _stackTrace;
  float _timeSeconds = 0;
  std::string _sceneName;
  float _fps = 0;
  float _memoryMb = 0;
  int _count = 1;
};

// Frame rate and resident memory at one moment. All zero stands for no sample.
class DebugLogSample {
 public:
  DebugLogSample() = default;
  DebugLogSample(float timeSeconds, float fps, float memoryMb)
      : _timeSeconds(timeSeconds), _fps(fps), _memoryMb(memoryMb) {}

  float TimeSeconds() const { return _timeSeconds; }
  float Fps() const { return _fps; }
  float MemoryMb() const { return _memoryMb; }

 private:
  float _timeSeconds = 0;
  float _fps = 0;
  float _memoryMb = 0;
};

}  // namespace Assets::AOTScript::Diagnostics
