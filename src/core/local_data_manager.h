#pragma once

#include <any>
#include <concepts>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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
  // The first call fixes the folder and creates it, and throws IoError if it cannot.
  static LocalDataManager& Instance();

  // Replaces the file in one step; a failure leaves the old bytes. The cache gets `data` itself.
  template <class T>
  void Save(std::string_view key, const std::shared_ptr<T>& data, bool useCache = true) {
    Write(key, [&] { return data ? Ovra::ToJson(*data) : Ovra::Json(); }, data, useCache);
  }

  template <class T>
  void Save(std::string_view key, const T& data, bool useCache = true) {
    Write(key, [&] { return Ovra::ToJson(data); }, Wrap(data), useCache);
  }

  void Save(std::string_view key, const char* text, bool useCache = true) { Save(key, std::string(text), useCache); }

  // A value that is missing, damaged, null, 0 or false gives `defaultValue`, or failing that a new T.
  template <std::default_initializable T>
  Stored<T> Load(std::string_view key, Stored<T> defaultValue = {}, bool useCache = true) {
    const std::any loaded = Read(key, useCache, [](const Ovra::Json& json) -> std::any {
      if (json.is_null()) return {};
      T value{};
      Ovra::ReadJson(json, value);
      return Wrap(std::move(value));
    });
    return ResolveDefault<T>(std::any_cast<Stored<T>>(&loaded), std::move(defaultValue));
  }

  // Whether the key has a file. The cache does not count.
  bool HasData(std::string_view key) const;
  std::vector<std::string> GetAllKeys() const;
  void Delete(std::string_view key);
  void ClearAll();
  void ClearCache();

 private:
  LocalDataManager();

  template <class T>
  static Stored<T> Wrap(T value) {
    if constexpr (std::same_as<Stored<T>, T>) {
      return value;
    } else {
      return std::make_shared<T>(std::move(value));
    }
  }

  template <class T>
  static Stored<T> ResolveDefault(const Stored<T>* value, Stored<T> defaultValue) {
    if (value && (std::same_as<T, std::string> || *value != Stored<T>{})) return *value;
    return defaultValue != Stored<T>{} ? defaultValue : Wrap(T{});
  }

  void Write(std::string_view key, const std::function<Ovra::Json()>& serialize, std::any data, bool useCache);
  std::any Read(std::string_view key, bool useCache, std::any (*deserialize)(const Ovra::Json&));

  // Throws ArgumentError for a key that would lead out of the folder.
  std::filesystem::path GetFilePath(std::string_view key) const;

  const std::filesystem::path _dataPath;
  std::map<std::string, std::any, std::less<>> _cache;
};

}  // namespace Assets::AOTScript
