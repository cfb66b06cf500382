#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "core/log_settings.h"

namespace Ovra {
class Object;
}  // namespace Ovra

namespace Ovra::Logging {

// The front of the log: writes "[HH:mm:ss.fff][tag] message" to the engine log if `LogSettings` enables the line. An
// empty tag is "General". A dropped line allocates nothing and reads no clock. Any thread.
class GameLog {
 public:
  GameLog() = delete;

  // The first call applies the global mask to the engine's filter.
  static void Initialize();

  static bool IsEnabled(LogCategory category, std::string_view tag = {});

  static void Log(std::string_view message) { Log(DefaultTag, message); }
  static void Log(std::string_view tag, std::string_view message, const Object* context = nullptr);

  static void LogWarning(std::string_view message) { LogWarning(DefaultTag, message); }
  static void LogWarning(std::string_view tag, std::string_view message, const Object* context = nullptr);

  static void LogError(std::string_view message) { LogError(DefaultTag, message); }
  static void LogError(std::string_view tag, std::string_view message, const Object* context = nullptr);

  // The message, a line break and the error's full text.
  static void LogError(std::string_view tag, std::string_view message, const std::exception_ptr& exception);

  // Hands the error to the engine log as it is, without time or tag.
  static void LogException(const std::exception_ptr& exception) { LogException(DefaultTag, exception); }
  static void LogException(std::string_view tag, const std::exception_ptr& exception, const Object* context = nullptr);

  // What a develop-level call becomes in a release build.
  template <class CheckedCall>
  static constexpr void Omit() {}

 private:
  static constexpr std::string_view TimeFormat = "{:02}:{:02}:{:02}.{:03}";  // "HH:mm:ss.fff"
  static constexpr std::string_view DefaultTag = "General";

  static std::string_view NormalizeTag(std::string_view tag) { return tag.empty() ? DefaultTag : tag; }
  static std::string BuildMessage(std::string_view tag, std::string_view message);
};

}  // namespace Ovra::Logging

// `GameLog::DevelopLog(...)` and its two siblings are the plain calls in development, editor and verbose builds.
// Elsewhere their arguments are checked but never evaluated, which only a macro can arrange.
#if defined(OVRA_DEVELOPMENT_BUILD) || defined(OVRA_EDITOR) || defined(UJ_LOG_VERBOSE)
#define OVRA_DEVELOP_CALL(call) call
#else
#define OVRA_DEVELOP_CALL(call) Omit<decltype(::Ovra::Logging::GameLog::call)>()
#endif
#define DevelopLog(...) OVRA_DEVELOP_CALL(Log(__VA_ARGS__))
#define DevelopLogWarning(...) OVRA_DEVELOP_CALL(LogWarning(__VA_ARGS__))
#define DevelopLogError(...) OVRA_DEVELOP_CALL(LogError(__VA_ARGS__))
