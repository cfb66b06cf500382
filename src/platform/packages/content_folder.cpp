/*
 * Groups the files under a folder into bundle records and reads the files of such a record back.
 * PlanBundles lists the files, sorts them into bundles by folder or size, and then reads the
 * templates among them to find which bundles refer to which. Sorted maps and sets carry the order
 * from step to step, so it does not depend on how the file system lists a folder.
 */
#include "platform/packages/content_folder.h"

#include <array>
#include <set>

#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/json.h"
#include "platform/base/text.h"

namespace Ovra::ContentFolder {
namespace {

namespace fs = std::filesystem;

// With a slash at the end, or "" at the top.
std::string FolderOf(const std::string& location) { return location.substr(0, location.rfind('/') + 1); }

// The size of each file, by location.
std::map<std::string, std::uint64_t> ListFiles(const fs::path& folder) try {
  std::map<std::string, std::uint64_t> files;
  for (fs::recursive_directory_iterator entry(folder, fs::directory_options::follow_directory_symlink);
       entry != fs::end(entry); ++entry) {
    if (entry->path().filename().native().starts_with('.')) {
      // Keeps out what lies below such a folder too; skipping the entry alone would still descend
      // into it.
      entry.disable_recursion_pending();
    } else if (!entry->is_directory()) {
      // The generic form has forward slashes on every platform, which FolderOf looks for.
      files.emplace(entry->path().lexically_relative(folder).generic_string(), entry->file_size());
    }
  }
  return files;
} catch (const fs::filesystem_error& error) {
  throw IoError(Format("Cannot read the content folder '{}': {}", folder.string(), error.what()));
}

// Null unless the file is a template or a scene.
Json ReadTemplate(const fs::path& path) {
  // A look at the start spares reading images and modules whole.
  std::array<std::uint8_t, 256> start;
  const std::size_t count = File(path, File::Mode::Read).Read(start);
  if (!TrimStart(AsText({start.data(), count}), "\xEF\xBB\xBF \t\r\n").starts_with('{')) return nullptr;
  try {
    Json json = ParseJson(ReadTextFile(path));
    return json.contains("components") || json.contains("children") ? json : nullptr;
  } catch (const JsonError&) {
    // Broken JSON is taken for some other file: a null holds no text, so CollectReferences finds
    // nothing in it.
    return nullptr;
  }
}

using BundleByLocation = std::map<std::string, std::uint32_t>;

// Only a component's type knows which of its fields are assets, so every text that is a location counts.
void CollectReferences(const Json& json, const BundleByLocation& holders, std::set<std::uint32_t>& found) {
  if (json.is_structured()) {
    // Goes over the values of an object, so its keys are not taken for locations.
    for (const Json& member : json) CollectReferences(member, holders, found);
  } else if (json.is_string()) {
    if (const auto holder = holders.find(json.get<std::string>()); holder != holders.end()) {
      found.insert(holder->second);
    }
  }
}

void AddDependencies(const fs::path& folder, std::vector<BundleRecord>& bundles) {
  BundleByLocation holders;
  // Every location must be known before the first template is read, since it may name a file of a
  // later bundle.
  for (std::uint32_t index = 0; index < bundles.size(); ++index) {
    for (const std::string& location : bundles[index].locations) holders.emplace(location, index);
  }
  for (std::uint32_t index = 0; index < bundles.size(); ++index) {
    std::set<std::uint32_t> found;
    for (const std::string& location : bundles[index].locations) {
      CollectReferences(ReadTemplate(folder / location), holders, found);
    }
    // A template may name a file of its own bundle, which is no dependency.
    found.erase(index);
    bundles[index].dependencies.assign(found.begin(), found.end());
  }
}

}  // namespace

std::vector<BundleRecord> PlanBundles(const fs::path& folder) {
  std::map<std::string, BundleRecord> byName;
  for (const auto& [location, size] : ListFiles(folder)) {
    // The manifest could not spell it.
    if (ToValidUtf8(location) != location) throw IoError(Format("The name of '{}' is not UTF-8.", location));
    const bool large = size >= LargeFileSize;
    // With 'ui/a.json' of 2 KiB and 'ui/b.png' of 1 MiB, the first goes to 'ui/' and the second,
    // exactly at the limit, to a bundle of its own. The keys cannot clash: that of a folder is
    // empty or ends with a slash.
    BundleRecord& bundle = byName[large ? location : FolderOf(location)];
    bundle.raw = large;
    bundle.locations.push_back(location);
  }
  std::vector<BundleRecord> bundles;
  for (auto& [name, bundle] : byName) bundles.push_back(std::move(bundle));
  AddDependencies(folder, bundles);
  return bundles;
}

BundleContent ReadBundle(const fs::path& folder, const BundleRecord& bundle) {
  BundleContent content;
  for (const std::string& location : bundle.locations) content.emplace(location, ReadFile(folder / location));
  return content;
}

std::string NameOf(const BundleRecord& bundle) {
  return bundle.raw ? bundle.locations.front() : FolderOf(bundle.locations.front());
}

}  // namespace Ovra::ContentFolder
