#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Assets::AOTScript::Http {

// The fields or headers of a request: each key once, in the order in which the keys were first set.
class StringTable {
 public:
  using Entry = std::pair<std::string, std::string>;

  StringTable() = default;
  StringTable(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries) Set(key, value);
  }

  bool Contains(std::string_view key) const { return std::ranges::find(_entries, key, &Entry::first) != end(); }

  void Set(std::string key, std::string value) {
    if (const auto entry = std::ranges::find(_entries, key, &Entry::first); entry != end()) {
      entry->second = std::move(value);
    } else {
      _entries.emplace_back(std::move(key), std::move(value));
    }
  }

  bool empty() const { return _entries.empty(); }
  std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
  std::vector<Entry>::const_iterator end() const { return _entries.end(); }

  bool operator==(const StringTable&) const = default;

 private:
  std::vector<Entry> _entries;
};

}  // namespace Assets::AOTScript::Http
