#pragma once

#include <concepts>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/any_shared.h"
#include "platform/base/immortal.h"
#include "platform/base/json.h"

namespace Assets::AOTScript {

// How the local data store hands a T around. Numbers, booleans, enumerations and strings go by value. Records and
// containers are shared, so that all users of a cached key see one object.
template <class T>
using Stored = std::conditional_t<std::is_scalar_v<T> || std::same_as<T, std::string>, T, std::shared_ptr<T>>;

// Small records on the device: one JSON file per key, in a folder named after the login server. A T is anything that
// `ReadJson` maps. No operation throws: a failure is logged and the default stands in. Main thread only.
class LocalDataManager {
 public:
  // The first call fixes the folder and creates it, and throws IoError if it cannot. It removes what the saves of
  // killed processes left there, and nothing that another process is saving.
  static LocalDataManager& Instance();

  // Replaces the file in one step, and returns whether it did. The cache then gets `data` itself. A failure is logged
  // and leaves the old bytes and the cache as they were; so does text that is not UTF-8, which would not read back.
  template <class T>
  bool Save(std::string_view key, const std::shared_ptr<T>& data, bool useCache = true) {
    return !SaveGivingFailure(key, data, useCache);
  }

  // As `Save`, for a caller that must say why: gives the failure that it logged, or null once saved. A JsonError is a
  // value that the file cannot hold.
  template <class T>
  std::exception_ptr SaveGivingFailure(std::string_view key, const std::shared_ptr<T>& data, bool useCache = true) {
    return Write(key, [&] { return data ? Ovra::ToJson(*data) : Ovra::Json(); }, data, useCache);
  }

  // All users of the cache may change what it holds. So it gets a copy of these, unless it has the very object.
  template <class T>
  bool Save(std::string_view key, const std::shared_ptr<const T>& data, bool useCache = true) {
    const bool needsCopy = data && data != Cached(key).As<T>();
    return Save(key, needsCopy ? std::make_shared<T>(*data) : std::const_pointer_cast<T>(data), useCache);
  }

  template <class T>
  bool Save(std::string_view key, const T& data, bool useCache = true) {
    return Save(key, Ovra::ShareCopy(data), useCache);
  }

  // A value that is missing, damaged, null, 0 or false gives `defaultValue`, or failing that a new T.
  template <std::default_initializable T>
  Stored<T> Load(std::string_view key, Stored<T> defaultValue = {}, bool useCache = true) {
    const Ovra::AnyShared loaded = Read(key, useCache, [](const Ovra::Json& json) -> Ovra::AnyShared {
      if (json.is_null()) return {};
      const auto value = std::make_shared<T>();
      Ovra::ReadJson(json, *value);
      return value;
    });
    return ResolveDefault(loaded.As<T>(), std::move(defaultValue));
  }

  // Whether the key has a file. The cache does not count.
  bool HasData(std::string_view key) const;
  std::vector<std::string> GetAllKeys() const;
  void Delete(std::string_view key);
  void ClearAll();
  void ClearCache();

 private:
  template <class T, class... Args>
  friend T& Ovra::MakeImmortal(Args&&... args);

  LocalDataManager();

  template <class T>
  static Stored<T> ResolveDefault(std::shared_ptr<T> value, Stored<T> defaultValue) {
    if constexpr (std::same_as<Stored<T>, T>) {
      return value && (std::same_as<T, std::string> || *value != T{}) ? *value : defaultValue;
    } else {
      if (value) return value;
      return defaultValue ? defaultValue : std::make_shared<T>();
    }
  }

  Ovra::AnyShared Cached(std::string_view key) const;
  std::exception_ptr Write(std::string_view key, const std::function<Ovra::Json()>& serialize, Ovra::AnyShared data,
                           bool useCache);
  Ovra::AnyShared Read(std::string_view key, bool useCache, Ovra::AnyShared (*deserialize)(const Ovra::Json&));

  // Throws ArgumentError for a key that would lead out of the folder.
  std::filesystem::path GetFilePath(std::string_view key) const;

  const std::filesystem::path _dataPath;
  std::map<std::string, Ovra::AnyShared, std::less<>> _cache;
};

}  // namespace Assets::AOTScript
