#include "core/local_data_manager.h"

#include "core/app_const.h"
#include "core/game_log.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"

namespace Assets::AOTScript {
namespace {

namespace fs = std::filesystem;
using namespace Ovra;
using Logging::GameLog;

constexpr std::string_view Tag = "LocalData";

constexpr std::string_view Extension = ".json";

std::string FileNameOf(std::string_view key) { return Format("{}{}", key, Extension); }

// Call from a `catch` block.
void ReportFailure(std::string_view what) {
  GameLog::LogError(Tag, Format("{}, error: {}", what, MessageOf(std::current_exception())));
}

}  // namespace

LocalDataManager& LocalDataManager::Instance() {
  static auto& _instance = MakeImmortal<LocalDataManager>();
  return _instance;
}

LocalDataManager::LocalDataManager()
    : _dataPath(fs::path(AppConst::persistentDataPath()) / "LocalData" / AppConst::LocalDataEnvironmentKey()) {
  CreateFolders(_dataPath);
  AtomicFileWriter::DropAbandonedDrafts(_dataPath);  // What saves of killed processes left.
}

AnyShared LocalDataManager::Cached(std::string_view key) const {
  const auto cached = _cache.find(key);
  return cached == _cache.end() ? AnyShared() : cached->second;
}

std::exception_ptr LocalDataManager::Write(std::string_view key, const std::function<Json()>& serialize, AnyShared data,
                                           bool useCache) try {
  WriteFileAtomically(GetFilePath(key), AsBytes(ToJsonText(serialize(), JsonLayout::Indented)));
  if (useCache) _cache[std::string(key)] = std::move(data);
  GameLog::Log(Tag, Format("[LocalDataManager] Save success: {}", key));
  return nullptr;
} catch (...) {
  ReportFailure(Format("[LocalDataManager] Save failed: {}", key));
  return std::current_exception();
}

AnyShared LocalDataManager::Read(std::string_view key, bool useCache, AnyShared (*deserialize)(const Json&)) try {
  if (useCache && _cache.contains(key)) return Cached(key);

  const fs::path path = GetFilePath(key);
  if (!FileExists(path)) {
    GameLog::Log(Tag, Format("[LocalDataManager] File does not exist: {}", key));
    return {};
  }
  AnyShared data = deserialize(ParseJson(ReadTextFile(path)));
  if (useCache) _cache[std::string(key)] = data;
  GameLog::Log(Tag, Format("[LocalDataManager] Load success: {}", key));
  return data;
} catch (...) {
  ReportFailure(Format("[LocalDataManager] Load failed: {}", key));
  return {};
}

bool LocalDataManager::HasData(std::string_view key) const {
  return IsPlainFileName(FileNameOf(key)) && FileExists(GetFilePath(key));
}

std::vector<std::string> LocalDataManager::GetAllKeys() const {
  std::vector<std::string> keys;
  try {
    if (!fs::exists(_dataPath)) return keys;
    for (const fs::path& path : fs::directory_iterator(_dataPath)) {
      // By its name's end: the empty key's file, ".json", has no extension to the file system.
      const std::string name = path.filename();
      if (name.ends_with(Extension) && FileExists(path)) keys.push_back(name.substr(0, name.size() - Extension.size()));
    }
  } catch (...) {
    ReportFailure("[LocalDataManager] Get keys failed");
  }
  return keys;
}

void LocalDataManager::Delete(std::string_view key) try {
  if (fs::remove(GetFilePath(key))) GameLog::Log(Tag, Format("[LocalDataManager] Delete success: {}", key));
  _cache.erase(std::string(key));
} catch (...) {
  ReportFailure(Format("[LocalDataManager] Delete failed: {}", key));
}

void LocalDataManager::ClearAll() try {
  if (fs::remove_all(_dataPath) > 0) CreateFolders(_dataPath);
  _cache.clear();
  GameLog::Log(Tag, "[LocalDataManager] Clear all data success");
} catch (...) {
  ReportFailure("[LocalDataManager] Clear all data failed");
}

void LocalDataManager::ClearCache() {
  _cache.clear();
  GameLog::Log(Tag, "[LocalDataManager] Clear cache success");
}

fs::path LocalDataManager::GetFilePath(std::string_view key) const {
  const std::string name = FileNameOf(key);
  if (!IsPlainFileName(name)) throw ArgumentError("A key must be a plain file name.", "key");
  return _dataPath / name;
}

}  // namespace Assets::AOTScript
