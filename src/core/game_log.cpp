#include "core/game_log.h"

#include <atomic>

#include "platform/base/date_time.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/engine/engine_log.h"

namespace Ovra::Logging {

void GameLog::Initialize() {
  static std::atomic<bool> _initialized = false;
  if (!_initialized.exchange(true)) LogSettings::ApplyEngineFilter();
}

bool GameLog::IsEnabled(LogCategory category, std::string_view tag) {
  return LogSettings::IsEnabled(category, NormalizeTag(tag));
}

void GameLog::Log(std::string_view tag, std::string_view message, const Object* context) {
  if (IsEnabled(LogCategory::Log, tag)) EngineLog::Write(LogKind::Log, BuildMessage(tag, message), context);
}

void GameLog::LogWarning(std::string_view tag, std::string_view message, const Object* context) {
  if (IsEnabled(LogCategory::Warning, tag)) EngineLog::Write(LogKind::Warning, BuildMessage(tag, message), context);
}

void GameLog::LogError(std::string_view tag, std::string_view message, const Object* context) {
  if (IsEnabled(LogCategory::Error, tag)) EngineLog::Write(LogKind::Error, BuildMessage(tag, message), context);
}

void GameLog::LogError(std::string_view tag, std::string_view message, const std::exception_ptr& exception) {
  if (!exception) return LogError(tag, message);
  if (IsEnabled(LogCategory::Error, tag)) LogError(tag, Format("{0}{1}{2}", message, '\n', FullTextOf(exception)));
}

void GameLog::LogException(std::string_view tag, const std::exception_ptr& exception, const Object* context) {
  if (exception && IsEnabled(LogCategory::Error, tag)) EngineLog::WriteException(exception, context);
}

std::string GameLog::BuildMessage(std::string_view tag, std::string_view message) {
  const DateTime now = DateTime::Now();
  return Format("[{}][{}] {}", Format(TimeFormat, now.hour, now.minute, now.second, now.millisecond), NormalizeTag(tag),
                message);
}

}  // namespace Ovra::Logging
