#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/geometry.h"

namespace Ovra::Logging {

enum class LogCategory : std::int32_t { None = 0, Log = 1, Warning = 2, Error = 4, All = 7 };

constexpr LogCategory operator|(LogCategory a, LogCategory b) {
  return static_cast<LogCategory>(static_cast<int>(a) | static_cast<int>(b));
}

constexpr LogCategory operator&(LogCategory a, LogCategory b) {
  return static_cast<LogCategory>(static_cast<int>(a) & static_cast<int>(b));
}

// What is configured for one tag.
class LogTagEntry final {
 public:
  explicit LogTagEntry(std::string name) : _name(std::move(name)) {}

  const std::string& Name() const { return _name; }

  // Where there are none, the global mask applies.
  std::optional<LogCategory> Categories() const { return _categories; }
  std::optional<Ovra::Color> Color() const { return _color; }
  bool ColorDisabled() const { return _colorDisabled; }

 private:
  friend class LogSettings;

  std::string _name;
  std::optional<LogCategory> _categories;
  std::optional<Ovra::Color> _color;
  bool _colorDisabled = false;
};

// Which lines `GameLog` writes. Colours and suppressed names are only kept here, for the game's own log views.
//
// Change the settings, and look at the two live views, on the main thread. All other reads may come from any thread.
// An empty tag or name is never stored: it stands for the global state.
class LogSettings {
 public:
  static constexpr LogCategory DefaultCategories = LogCategory::Warning | LogCategory::Error;

  LogSettings() = delete;

  static LogCategory Categories();

  // A new value also sets the engine's filter.
  static void SetCategories(LogCategory categories);
  static void ApplyEngineFilter();
  static void ResetToDefaults();

  // A live view, in the order of registration.
  static const std::vector<LogTagEntry>& Tags();
  static bool RemoveTag(std::string_view tag);

  static LogCategory GetEffectiveCategories(std::string_view tag);
  static bool IsEnabled(LogCategory category, std::string_view tag);
  static bool TryGetTagCategories(std::string_view tag, LogCategory& categories);
  static void SetTagCategories(std::string_view tag, LogCategory categories);
  static void ClearTagCategories(std::string_view tag);

  static bool TryGetTagColor(std::string_view tag, Color& color);
  static void SetTagColor(std::string_view tag, Color color);
  static void ClearTagColor(std::string_view tag);
  static bool IsTagColorEnabled(std::string_view tag);
  static void SetTagColorEnabled(std::string_view tag, bool enabled);

  // A live view.
  static const std::set<std::string, std::less<>>& SuppressedMessageNames();
  static bool IsMessageSuppressed(std::string_view messageName);
  static void SetMessageSuppressed(std::string_view messageName, bool suppressed);
  static void ClearSuppressedMessages();

 private:
  struct Table;
};

}  // namespace Ovra::Logging
