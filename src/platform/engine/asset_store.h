#pragma once

#include <concepts>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/bytes.h"
#include "platform/base/mutex.h"
#include "platform/base/type_id.h"
#include "platform/engine/object.h"

namespace Ovra {

class AssetStore;

// What an asset is made from.
struct AssetFile {
  std::string location;
  SharedBytes bytes;
  std::shared_ptr<AssetStore> store;  // Where the assets that this one refers to are found.
};

// An asset type knows how to make itself from a file. `Decode` may run on any thread, and throws if the bytes are bad.
template <class T>
concept Asset = std::derived_from<T, Object> && requires(const AssetFile& file) {
  { T::Decode(file) } -> std::convertible_to<Ref<T>>;
};

// An asset type as a value.
struct AssetType {
  TypeId id;
  Ref<Object> (*decode)(const AssetFile& file);

  template <Asset T>
  static AssetType Of() {
    return {typeid(T), [](const AssetFile& file) -> Ref<Object> { return T::Decode(file); }};
  }
};

// The assets decoded from some files, such as those of a bundle. While anyone holds one, asking for it again gives the
// same object; and one that is asked for while it is being decoded waits for that decode. Any thread.
class DecodedAssets {
 public:
  // The asset of that file and type, or else what `decode` makes, which may be nothing. What `decode` throws reaches
  // those who waited for it too.
  Ref<Object> Get(std::string_view location, TypeId type, const std::function<Ref<Object>()>& decode);

 private:
  using Key = std::pair<std::string, TypeId>;

  struct Entry {
    std::weak_ptr<Object> asset;
    std::shared_future<Ref<Object>> decoding;  // Valid while it is being decoded.
  };

  Mutex _mutex;
  std::map<Key, Entry> _entries OVRA_GUARDED_BY(_mutex);
};

// Files by location, and the assets decoded from them. Always held in a `std::shared_ptr`. Any thread.
class AssetStore : public std::enable_shared_from_this<AssetStore> {
 public:
  virtual ~AssetStore() = default;

  // The asset, named after its file, or nothing if there is no such file. While anyone holds it, loading it again gives
  // the same object. Throws InvalidDataError naming the file and the problem.
  Ref<Object> Load(std::string_view location, const AssetType& type);

  template <Asset T>
  Ref<T> Load(std::string_view location) {
    return Load(location, AssetType::Of<T>()).template As<T>();
  }

 private:
  virtual std::optional<SharedBytes> Read(std::string_view location) = 0;

 protected:
  // Where the assets made from the file at `location` are kept: this store's own place unless the file is shared with
  // other stores, which then find the same objects there.
  virtual DecodedAssets& DecodedFrom(std::string_view /*location*/) { return _decoded; }

 private:
  DecodedAssets _decoded;
};

// The base of a kind of asset that is the bytes of a file, as they are.
template <class Kind>
class PlainAsset : public Object {
 public:
  // Keeps its own bytes, and not the rest of a larger bundle that they came in.
  explicit PlainAsset(const SharedBytes& bytes) : _bytes(bytes.Detached()) {}
  static Ref<Kind> Decode(const AssetFile& file) { return MakeObject<Kind>(file.bytes); }

  ByteView Data() const { return _bytes.View(); }

 private:
  SharedBytes _bytes;
};

class TextAsset final : public PlainAsset<TextAsset> {
 public:
  using PlainAsset::PlainAsset;

  std::string_view Text() const { return AsText(Data()); }
};

}  // namespace Ovra
