#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/format.h"
#include "support/packed_content.h"

namespace Ovra::Testing {

// A template whose children name each of `locations` by `field` in a component of `type`.
inline std::string Naming(const std::vector<std::string>& locations, std::string_view type, std::string_view field) {
  std::string children;
  for (const std::string& location : locations) {
    if (!children.empty()) children += ", ";
    children += Format(R"({{"components": [{{"type": "{}", "{}": "{}"}}]}})", type, field, location);
  }
  return Format(R"({{"children": [{}]}})", children);
}

// Templates that name, by the "next" of a component of `type`, those that `links` gives for each, and a copy of each
// that names nothing, in a folder of its own below "flat-". "all/All.prefab" names every copy, and so the same number
// of bundles in the simplest way.
inline ContentFiles Graph(const std::map<std::string, std::vector<std::string>>& links, std::string_view type) {
  ContentFiles files;
  std::vector<std::string> copies;
  for (const auto& [location, named] : links) {
    files[location] = Naming(named, type, "next");
    files[copies.emplace_back("flat-" + location)] = "{}";
  }
  files["all/All.prefab"] = Naming(copies, type, "next");
  return files;
}

}  // namespace Ovra::Testing
