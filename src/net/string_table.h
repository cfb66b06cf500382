/*
 * Keeps the entries in a vector, which gives the order, and an index from key to position, which
 * makes lookups quick. `Set` is the one place that changes either, and nothing is removed, so a
 * stored position stays valid.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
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

  bool Contains(std::string_view key) const { return _places.contains(key); }

  void Set(std::string key, std::string value) {
    // The index gets a copy of the key, since the entry takes the original below. Setting a, b and
    // then a again replaces the value at position 0, and the order stays a, b.
    if (const auto [place, isNew] = _places.try_emplace(key, _entries.size()); !isNew) {
      _entries[place->second].second = std::move(value);
    } else {
      _entries.emplace_back(std::move(key), std::move(value));
    }
  }

  bool empty() const { return _entries.empty(); }
  std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
  std::vector<Entry>::const_iterator end() const { return _entries.end(); }

  // Order counts: the same pairs set in another order compare unequal.
  bool operator==(const StringTable& other) const { return _entries == other._entries; }

 private:
  // Transparent, so that `Contains` can look up a `string_view` without building a string.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };

  std::vector<Entry> _entries;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> _places;  // Of each key's entry.
};

}  // namespace Assets::AOTScript::Http
