#include "core/log_settings.h"

#include <atomic>
#include <map>

#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/engine/engine_log.h"

namespace Ovra::Logging {
namespace {

std::atomic<LogCategory> _categories = LogSettings::DefaultCategories;
std::atomic<bool> _hasTags = false;  // Spares the usual dropped line the table and its lock.

bool Contains(LogCategory mask, LogCategory category) { return (mask & category) != LogCategory::None; }

}  // namespace

struct LogSettings::Table {
  Mutex mutex;
  std::map<std::string, std::size_t, std::less<>> TagIndex OVRA_GUARDED_BY(mutex);  // Positions in `TagEntries`.
  std::vector<LogTagEntry> TagEntries OVRA_GUARDED_BY(mutex);
  std::set<std::string, std::less<>> SuppressedMessages OVRA_GUARDED_BY(mutex);

  // Never destroyed: the last line may come from a destructor.
  static Table& Instance() {
    static auto& table = MakeImmortal<Table>();
    return table;
  }

  // What `read` makes of the tag's entry, or `otherwise` if it has none. Without tags, nothing is made or locked.
  template <class Result>
  static Result Read(std::string_view tag, Result otherwise, auto read) {
    if (!_hasTags) return otherwise;
    Table& table = Instance();
    Lock lock(table.mutex);
    const auto found = table.TagIndex.find(tag);
    return found == table.TagIndex.end() ? otherwise : read(table.TagEntries[found->second]);
  }

  // Changes the tag's entry, which exists exactly as long as it holds any setting.
  void Edit(std::string_view tag, auto edit) {
    if (tag.empty()) return;
    Lock lock(mutex);
    LogTagEntry& entry = GetOrRegisterTag(tag);
    edit(entry);
    DropIfUnconfigured(entry);
    _hasTags = !TagEntries.empty();
  }

  LogTagEntry& GetOrRegisterTag(std::string_view tag) OVRA_REQUIRES(mutex) {
    const auto [place, isNew] = TagIndex.try_emplace(std::string(tag), TagEntries.size());
    if (isNew) TagEntries.emplace_back(place->first);
    return TagEntries[place->second];
  }

  void DropIfUnconfigured(const LogTagEntry& entry) OVRA_REQUIRES(mutex) {
    if (entry._categories || entry._color || entry._colorDisabled) return;
    const std::size_t dropped = TagIndex.extract(entry._name).mapped();
    TagEntries.erase(TagEntries.begin() + static_cast<std::ptrdiff_t>(dropped));
    for (auto& [name, position] : TagIndex) {
      if (position > dropped) --position;
    }
  }
};

LogCategory LogSettings::Categories() { return _categories; }

void LogSettings::SetCategories(LogCategory categories) {
  if (_categories.exchange(categories) != categories) ApplyEngineFilter();
}

void LogSettings::ApplyEngineFilter() {
  const LogCategory mask = _categories;
  EngineLog::SetFilter(Contains(mask, LogCategory::Log)       ? LogKind::Log
                       : Contains(mask, LogCategory::Warning) ? LogKind::Warning
                                                              : LogKind::Error);
}

void LogSettings::ResetToDefaults() {
  _categories = DefaultCategories;
  while (!Tags().empty()) RemoveTag(std::string(Tags().back().Name()));
  ClearSuppressedMessages();
  ApplyEngineFilter();
}

// The live views need no lock: they are for the main thread, which is the only writer.
const std::vector<LogTagEntry>& LogSettings::Tags() OVRA_UNLOCKED_ACCESS { return Table::Instance().TagEntries; }

bool LogSettings::RemoveTag(std::string_view tag) {
  const std::size_t before = Tags().size();
  Table::Instance().Edit(tag, [](LogTagEntry& entry) { entry = LogTagEntry(entry._name); });
  return Tags().size() < before;
}

LogCategory LogSettings::GetEffectiveCategories(std::string_view tag) {
  LogCategory categories{};
  return TryGetTagCategories(tag, categories) ? categories : Categories();
}

bool LogSettings::IsEnabled(LogCategory category, std::string_view tag) {
  return Contains(GetEffectiveCategories(tag), category);
}

bool LogSettings::TryGetTagCategories(std::string_view tag, LogCategory& categories) {
  const auto found = Table::Read(tag, std::optional<LogCategory>(), std::mem_fn(&LogTagEntry::Categories));
  categories = found.value_or(LogCategory::None);
  return found.has_value();
}

void LogSettings::SetTagCategories(std::string_view tag, LogCategory categories) {
  Table::Instance().Edit(tag, [&](LogTagEntry& entry) { entry._categories = categories; });
}

void LogSettings::ClearTagCategories(std::string_view tag) {
  Table::Instance().Edit(tag, [](LogTagEntry& entry) { entry._categories.reset(); });
}

bool LogSettings::TryGetTagColor(std::string_view tag, Color& color) {
  const auto found = Table::Read(tag, std::optional<Color>(), [](const LogTagEntry& entry) {
    return entry._colorDisabled ? std::nullopt : entry._color;
  });
  color = found.value_or(Color{});
  return found.has_value();
}

void LogSettings::SetTagColor(std::string_view tag, Color color) {
  Table::Instance().Edit(tag, [&](LogTagEntry& entry) {
    entry._color = color;
    entry._colorDisabled = false;
  });
}

void LogSettings::ClearTagColor(std::string_view tag) {
  Table::Instance().Edit(tag, [](LogTagEntry& entry) { entry._color.reset(); });
}

bool LogSettings::IsTagColorEnabled(std::string_view tag) {
  return !Table::Read(tag, false, std::mem_fn(&LogTagEntry::ColorDisabled));
}

void LogSettings::SetTagColorEnabled(std::string_view tag, bool enabled) {
  Table::Instance().Edit(tag, [&](LogTagEntry& entry) { entry._colorDisabled = !enabled; });
}

const std::set<std::string, std::less<>>& LogSettings::SuppressedMessageNames() OVRA_UNLOCKED_ACCESS {
  return Table::Instance().SuppressedMessages;
}

bool LogSettings::IsMessageSuppressed(std::string_view messageName) {
  Table& table = Table::Instance();
  Lock lock(table.mutex);
  return table.SuppressedMessages.contains(messageName);
}

void LogSettings::SetMessageSuppressed(std::string_view messageName, bool suppressed) {
  if (messageName.empty()) return;
  Table& table = Table::Instance();
  Lock lock(table.mutex);
  if (suppressed) {
    table.SuppressedMessages.emplace(messageName);
  } else {
    table.SuppressedMessages.erase(std::string(messageName));
  }
}

void LogSettings::ClearSuppressedMessages() {
  Table& table = Table::Instance();
  Lock lock(table.mutex);
  table.SuppressedMessages.clear();
}

}  // namespace Ovra::Logging
