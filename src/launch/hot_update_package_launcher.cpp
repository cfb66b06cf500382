/*
 * Loads code modules, their metadata and the launcher object from an asset package. The list
 * methods read a manifest first and then its entries one after another, each through
 * `LoadTextAssetBytesAsync`, which turns a file into bytes or throws. One `ListHandles` in the
 * calling coroutine serves a whole list and decides how long the files' bundles stay open. The
 * launcher object takes another path: its handle goes to an `AssetHandleRetainer` on the new
 * object.
 */
#include "launch/hot_update_package_launcher.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "assets/asset_log_tag.h"
#include "assets/asset_package_manager.h"
#include "core/game_log.h"
#include "launch/asset_handle_retainer.h"
#include "platform/async/disposable.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/engine/waits.h"

namespace Assets::AOTScript::Asset {

using namespace Ovra;
using Logging::GameLog;

namespace {

// How every message names a file.
std::string Describe(std::string_view packageName, std::string_view location) {
  return Format("package={}, location={}", packageName, location);
}

void RequireLocation(std::string_view assetLocation) {
  if (IsBlank(assetLocation)) throw ArgumentError("Asset location is required.", "assetLocation");
}

void RequirePackage(std::string_view packageName) {
  if (IsBlank(packageName)) throw ArgumentError("Package name is required.", "packageName");
}

// "Code/Game.Core.dll.bytes" becomes "Game.Core". The result is a view into the argument, which
// must outlive it.
std::string_view NormalizeAssemblyName(std::string_view assemblyName) {
  std::string_view name = Trim(assemblyName);
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // The order matters: ".dll" is at the end only once ".bytes" is gone. Each ending is removed at
  // most once, in any case.
  for (const std::string_view ending : {".bytes", ".dll"}) {
    if (name.size() >= ending.size() && EqualsIgnoreCase(name.substr(name.size() - ending.size()), ending)) {
      name.remove_suffix(ending.size());
    }
  }
  return name;
}

// Either line break character ends a line, and empty lines are dropped, so "\r\n" needs no special
// case. In "A\r\nB" the first pass takes "A", the second finds nothing between the two characters,
// and the third takes "B" up to the end of the text.
std::vector<std::string> ParseDllManifest(std::string_view manifestContent) {
  std::vector<std::string> entries;
  for (std::size_t start = 0; start < manifestContent.size();) {
    const std::size_t end = std::min(manifestContent.find_first_of("\r\n", start), manifestContent.size());
    std::string_view line = Trim(manifestContent.substr(start, end - start));
    // Tested on every line, and trimmed again because white space may follow the mark.
    if (line.starts_with(ByteOrderMark)) line = Trim(line.substr(ByteOrderMark.size()));
    if (!line.empty()) entries.emplace_back(line);
    start = end + 1;
  }
  return entries;
}

// Null if there is none.
const CodeModule* FindLoadedAssembly(std::string_view assemblyName) {
  for (const CodeModule* module : CodeModules::Loaded()) {
    if (EqualsIgnoreCase(module->name, assemblyName)) return module;
  }
  return nullptr;
}

void LogMetadataAssemblyLoaded(std::string_view packageName, std::string_view location) {
  GameLog::Log(AssetLogTag, Format("[HotUpdatePackageLauncher] Loaded metadata DLL: {}. {}",
                                   NormalizeAssemblyName(location), Describe(packageName, location)));
}

void LogMetadataAssemblyRejected(MetadataResult code, std::string_view packageName, std::string_view location) {
  GameLog::LogError(AssetLogTag,
                    Format("[HotUpdatePackageLauncher] Rejected metadata DLL: {}. code={}, {}",
                           NormalizeAssemblyName(location), static_cast<int>(code), Describe(packageName, location)));
}

void LogAssemblyReused(const CodeModule& module, std::string_view packageName, std::string_view location) {
  GameLog::Log(AssetLogTag, Format("[HotUpdatePackageLauncher] Reused loaded DLL: {}. {}", module.name,
                                   Describe(packageName, location)));
}

void LogAssemblyLoaded(const CodeModule& module, std::string_view packageName, std::string_view location) {
  GameLog::Log(AssetLogTag,
               Format("[HotUpdatePackageLauncher] Loaded DLL: {}. {}", module.name, Describe(packageName, location)));
}

// The lambda holds its own share of the handle, which therefore lives as long as the wait. Done
// doesn't mean successful: callers must check the outcome.
Task<> WaitForHandle(std::shared_ptr<AssetHandle> handle) {
  return WaitUntil([handle] { return handle->IsDone(); });
}

// The handles of a list's files, until the list ends: of each bundle that holds other files too, that of the file
// loaded last from it, so that the bundle is opened once for all of them. A bundle of one file, such as a large
// module's, is let go at once.
class ListHandles {
 public:
  void Keep(const HoldingBundle& bundle, Disposable release) {
    // The new file is already loaded when its handle replaces the older one, so the bundle is held
    // without a gap. For a bundle of one file, `release` isn't moved from and runs when the
    // parameter is destroyed.
    if (bundle.holdsOthers) _latest[bundle.sha256] = std::move(release);
  }

 private:
  std::map<std::string, Disposable> _latest;  // By the bundle's hash.
};

// The strings are taken by value, since the coroutine needs them after it has been suspended.
// `handles` is a plain pointer and must outlive the task; callers keep the object in their own
// coroutine and await the result there.
Task<SharedBytes> LoadTextAssetBytesAsync(std::string assetLocation, std::string packageName,
                                          std::stop_token cancellationToken, std::string assetKind,
                                          ListHandles* handles) {
  RequireLocation(assetLocation);
  // Tested before the load starts, and not again after the wait.
  ThrowIfCancelled(cancellationToken);
  const std::string file = Describe(packageName, assetLocation);
  const auto handle = AssetPackageManager::Instance().LoadAssetAsync<TextAsset>(assetLocation, packageName);
  if (!handle) throw InvalidOperationError(Format("Load {} handle failed. {}", assetKind, file));
  // Made before the first wait, so that each error below releases the handle too.
  Disposable release([handle] { handle->Release(); });

  co_await WaitForHandle(handle);
  if (!handle->Succeeded()) {
    throw InvalidOperationError(Format("Load {} asset failed. {}, error={}", assetKind, file, handle->ErrorText()));
  }
  const Ref<TextAsset> asset = handle->AssetObject<TextAsset>();
  if (!asset || asset->Data().empty()) throw InvalidOperationError(Format("{} asset is empty. {}", assetKind, file));
  // Taken before `Keep`, which may release the handle at once.
  SharedBytes bytes(ToBytes(asset->Data()));
  handles->Keep(*handle->Bundle(), std::move(release));
  co_return bytes;
}

Task<std::vector<std::string>> LoadDllManifestAsync(std::string manifestLocation, std::string packageName,
                                                    std::stop_token cancellationToken, ListHandles* handles) {
  // `LoadTextAssetBytesAsync` would refuse a blank location too, but the error would then name
  // another argument.
  if (IsBlank(manifestLocation)) throw ArgumentError("Manifest location is required.", "manifestLocation");
  const SharedBytes bytes =
      co_await LoadTextAssetBytesAsync(manifestLocation, packageName, cancellationToken, "dll manifest", handles);
  std::vector<std::string> entries = ParseDllManifest(AsText(bytes.View()));
  // Catches a manifest of nothing but blank lines, which has bytes and so passes the check for an
  // empty asset.
  if (entries.empty()) throw InvalidOperationError("DLL manifest is empty. " + Describe(packageName, manifestLocation));
  co_return entries;
}

// Looks for a loaded module by file name first, and reads the file only if there is none. That
// makes it cheap to ask for the same module again, provided that the module's own name matches its
// file's.
Task<const CodeModule*> LoadAssemblyByLocationAsync(std::string assetLocation, std::string packageName,
                                                    std::stop_token cancellationToken, ListHandles* handles) {
  RequireLocation(assetLocation);
  RequirePackage(packageName);
  // A view into `assetLocation`, which the coroutine owns. It is used again after the wait, so the
  // string must be neither moved from nor changed.
  const std::string_view name = NormalizeAssemblyName(assetLocation);
  if (const CodeModule* known = FindLoadedAssembly(name)) {
    LogAssemblyReused(*known, packageName, assetLocation);
    co_return known;
  }

  const SharedBytes bytes =
      co_await LoadTextAssetBytesAsync(assetLocation, packageName, cancellationToken, "assembly", handles);
  const CodeModule* module = &CodeModules::Load(bytes.View());
  // Looked up again by file name, because a later call for this location starts with the same
  // lookup and should arrive at the same module. If no module has that name, the one just loaded
  // is the result.
  if (const CodeModule* named = FindLoadedAssembly(name)) module = named;
  LogAssemblyLoaded(*module, packageName, assetLocation);
  co_return module;
}

}  // namespace

// Only a rejection by the runtime lets the list go on. A file that can't be loaded or is empty
// throws, and the entries after it are not tried.
Task<> HotUpdatePackageLauncher::LoadMetadataAssembliesFromManifestAsync(std::string manifestLocation,
                                                                         std::string packageName,
                                                                         std::stop_token cancellationToken) {
  ListHandles handles;
  const auto entries = co_await LoadDllManifestAsync(manifestLocation, packageName, cancellationToken, &handles);
  for (const std::string& entry : entries) {
    ThrowIfCancelled(cancellationToken);
    const SharedBytes bytes =
        co_await LoadTextAssetBytesAsync(entry, packageName, cancellationToken, "metadata", &handles);
    if (const MetadataResult code = CodeModules::LoadSupplementaryMetadata(bytes.View()); code == MetadataResult::Ok) {
      LogMetadataAssemblyLoaded(packageName, entry);
    } else {
      LogMetadataAssemblyRejected(code, packageName, entry);
    }
  }
}

// Loads strictly one after another, so a module that needs another one can rely on it if its line
// comes later. An entry whose module is already loaded still takes its place in the result, so a
// module listed twice appears twice.
Task<std::vector<const CodeModule*>> HotUpdatePackageLauncher::LoadAssembliesFromManifestAsync(
    std::string manifestLocation, std::string packageName, std::stop_token cancellationToken) {
  ListHandles handles;
  const auto entries = co_await LoadDllManifestAsync(manifestLocation, packageName, cancellationToken, &handles);
  std::vector<const CodeModule*> modules;
  modules.reserve(entries.size());
  for (const std::string& entry : entries) {
    ThrowIfCancelled(cancellationToken);
    modules.push_back(co_await LoadAssemblyByLocationAsync(entry, packageName, cancellationToken, &handles));
  }
  co_return modules;
}

Task<const CodeModule*> HotUpdatePackageLauncher::LoadAssemblyAsync(std::string assemblyName, std::string packageName,
                                                                    std::stop_token cancellationToken) {
  // A list of one file: the handle is let go at the latest when this task ends.
  ListHandles handles;
  co_return co_await LoadAssemblyByLocationAsync(assemblyName, packageName, cancellationToken, &handles);
}

Task<Ref<SceneObject>> HotUpdatePackageLauncher::InstantiateLauncherAsync(std::string assetLocation,
                                                                          std::string packageName,
                                                                          std::stop_token cancellationToken) {
  RequireLocation(assetLocation);
  RequirePackage(packageName);
  ThrowIfCancelled(cancellationToken);
  const std::string file = Describe(packageName, assetLocation);
  const auto handle = AssetPackageManager::Instance().LoadAssetAsync<ObjectTemplate>(assetLocation, packageName);
  if (!handle) throw InvalidOperationError("Load launcher handle failed. " + file);
  // Covers every exit until `Detach`: a failure, or an object that is already gone.
  Disposable release([handle] { handle->Release(); });

  co_await WaitForHandle(handle);
  // Not the handle's own `Instantiate`, which would log a failure instead of throwing it.
  const Ref<ObjectTemplate> launcher = handle->AssetObject<ObjectTemplate>();
  // A failed load gives no template and thereby no instance, so one check below covers both cases.
  const Ref<SceneObject> instance = launcher ? launcher->Instantiate() : nullptr;
  // `Get` asks whether an object was made at all, while testing the reference itself, as below,
  // asks whether it is still alive.
  if (!instance.Get()) {
    const std::string error = handle->Succeeded() ? "The template yielded no object." : handle->ErrorText();
    throw InvalidOperationError(Format("Instantiate launcher failed. {}, error={}", file, error));
  }
  // An object that its own first step has already destroyed is the game at work, and needs its asset no longer.
  if (instance) {
    // The retainer takes its share before the guard is detached, so an error while adding it still
    // releases the handle. Without `Detach` the handle would be released on return, under the
    // living object.
    instance->GetOrAddComponent<AssetHandleRetainer>()->AddHandle(handle);
    release.Detach();
  }
  co_return instance;
}

}  // namespace Assets::AOTScript::Asset
