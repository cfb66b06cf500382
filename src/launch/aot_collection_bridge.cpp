/*
 * Keeps one collection of each listed type at namespace scope and assigns a new empty one to each
 * on demand, so that the client's own code uses these template instances. `EnsureRegistered`
 * passes them to `Create` by kind and logs the four sums. Nothing here stores elements in them or
 * reads any back. To add a type, declare a variable for it and name that in the matching `Create`
 * call.
 */
#include "launch/aot_collection_bridge.h"

#include <any>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/game_log.h"
#include "platform/base/format.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

std::array<std::int32_t, 0> _intArray;
std::array<std::int64_t, 0> _longArray;
std::array<std::int16_t, 0> _shortArray;
std::array<std::uint8_t, 0> _byteArray;
std::array<std::uint32_t, 0> _uintArray;
std::array<float, 0> _floatArray;
std::array<double, 0> _doubleArray;
std::array<bool, 0> _boolArray;
// UTF-16 code units. The lists below have no counterpart of this type.
std::array<char16_t, 0> _charArray;
std::array<std::string, 0> _stringArray;
std::array<std::any, 0> _objectArray;

std::vector<std::int32_t> _intList;
std::vector<std::int64_t> _longList;
std::vector<std::int16_t> _shortList;
std::vector<std::uint8_t> _byteList;
std::vector<std::uint32_t> _uintList;
std::vector<float> _floatList;
std::vector<double> _doubleList;
// The standard library packs this one into bits, so its elements are reached through proxies and
// not as `bool&`.
std::vector<bool> _boolList;
std::vector<std::string> _stringList;
std::vector<std::any> _objectList;

std::unordered_map<std::int32_t, std::int32_t> _intIntDictionary;
std::unordered_map<std::int32_t, std::int64_t> _intLongDictionary;
std::unordered_map<std::int32_t, std::string> _intStringDictionary;
// `std::any` stands for values of mixed types, here and in the other object collections.
std::unordered_map<std::int32_t, std::any> _intObjectDictionary;
std::unordered_map<std::int64_t, std::int32_t> _longIntDictionary;
std::unordered_map<std::int64_t, std::string> _longStringDictionary;
std::unordered_map<std::string, std::string> _stringStringDictionary;
std::unordered_map<std::string, std::int32_t> _stringIntDictionary;
std::unordered_map<std::string, std::int64_t> _stringLongDictionary;
std::unordered_map<std::string, std::any> _stringObjectDictionary;

std::unordered_set<std::int32_t> _intHashSet;
std::unordered_set<std::int64_t> _longHashSet;
std::unordered_set<std::string> _stringHashSet;

// Replaces each collection with a new one, and returns the sum of their sizes.
template <class... Collections>
std::size_t Create(Collections&... collections) {
  // The assignment uses each type's default constructor and assignment, and the size call follows
  // on its result. The fold has no start value, so at least one collection must be passed.
  return ((collections = Collections()).size() + ...);
}

}  // namespace

void AotCollectionBridge::EnsureRegistered() {
  const std::size_t arrays = Create(_intArray, _longArray, _shortArray, _byteArray, _uintArray, _floatArray,
                                    _doubleArray, _boolArray, _charArray, _stringArray, _objectArray);
  const std::size_t lists = Create(_intList, _longList, _shortList, _byteList, _uintList, _floatList, _doubleList,
                                   _boolList, _stringList, _objectList);
  const std::size_t dictionaries =
      Create(_intIntDictionary, _intLongDictionary, _intStringDictionary, _intObjectDictionary, _longIntDictionary,
             _longStringDictionary, _stringStringDictionary, _stringIntDictionary, _stringLongDictionary,
             _stringObjectDictionary);
  const std::size_t hashSets = Create(_intHashSet, _longHashSet, _stringHashSet);
  // The sums count elements and not types, so each is 0 for collections that were just made.
  Logging::GameLog::Log("AOT", Format("[AotCollectionBridge] 已注册常见数组 / List / Dictionary / HashSet 类型："
                                      "arrays={}, lists={}, dictionaries={}, hashSets={}",
                                      arrays, lists, dictionaries, hashSets));
}

}  // namespace Assets::AOTScript
