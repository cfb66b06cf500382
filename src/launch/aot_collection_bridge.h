#pragma once

namespace Assets::AOTScript {

// Has the client itself instantiate the array, list, map and set types that hot-update code commonly uses. Main thread
// only.
class AotCollectionBridge {
 public:
  AotCollectionBridge() = delete;

  // Makes one empty collection of each type, anew at every call.
  static void EnsureRegistered();
};

}  // namespace Assets::AOTScript
