#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/packages/bundle_content.h"

// The unpacked files of a package, and the rule that groups them into bundles. Any thread. Throws IoError.
//
// The files of one folder share a bundle, but a large file is a bundle of its own. A bundle depends on each other one
// that holds a location which one of its templates names, so that instantiating never has to wait.
namespace Ovra::ContentFolder {

inline constexpr std::uint64_t LargeFileSize = 1 << 20;

// In an order that depends on the locations alone, and without sizes and hashes. Leaves out what begins with a dot.
std::vector<BundleRecord> PlanBundles(const std::filesystem::path& folder);

BundleContent ReadBundle(const std::filesystem::path& folder, const BundleRecord& bundle);

// The path that the bundle stands for: its folder with a slash at the end, or its one large file.
std::string NameOf(const BundleRecord& bundle);

}  // namespace Ovra::ContentFolder
