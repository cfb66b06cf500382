#pragma once

#include <concepts>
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

// Files by location, and the assets decoded from them. Always held in a `std::shared_ptr`. Any thread.
class AssetStore : public std::enable_shared_from_this<AssetStore> {
 public:
  virtual ~AssetStore() = default;

  // The asset, named after its file, or nothing if there is no such file. While anyone holds it, loading it again gives
  // the same object, and a load while it is being decoded waits for that decode. Throws InvalidDataError naming the
  // file and the problem, to those who waited too, and naming the files of the loop where a decode would wait for
  // itself: for a load from inside its own decode, or from inside a decode that it waits for, on any thread.
  Ref<Object> Load(std::string_view location, const AssetType& type);

  template <Asset T>
  Ref<T> Load(std::string_view location) {
    return Load(location, AssetType::Of<T>()).template As<T>();
  }

 private:
  // The store that decodes the file at `location`, and so the one that the asset finds what it refers to in: this one,
  // unless the file belongs to a store that others share.
  virtual AssetStore& StoreOf(std::string_view /*location*/) { return *this; }

  virtual std::optional<SharedBytes> Read(std::string_view location) = 0;

  Ref<Object> Decode(std::string_view location, const AssetType& type);

  using Key = std::pair<std::string, TypeId>;

  struct Decoding;
  class DecodeWaits;

  struct Entry {
    std::weak_ptr<Object> asset;
    std::shared_future<Ref<Object>> decoding;  // Valid while it is being decoded.
    std::shared_ptr<const Decoding> decoder;   // Set while it is being decoded.
  };

  Mutex _mutex;
  std::map<Key, Entry> _entries OVRA_GUARDED_BY(_mutex);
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
