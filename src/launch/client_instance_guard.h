#pragma once

#include <string_view>

namespace Assets::AOTScript {

// The limit on how many clients run on one device at a time. It concerns only the Windows player, whose slots are not
// kept here: taking one always succeeds. Main thread only.
class ClientInstanceGuard {
 public:
  static constexpr int MaxConcurrentInstances = 3;

  ClientInstanceGuard() = delete;

  static bool TryAcquire();
  static void Release() {}

  // Tells the user that the limit is reached, and asks the host to quit.
  static void NotifyLimitReachedAndQuit();

 private:
  static constexpr std::string_view SlotMutexNamePrefix = "NimboClient.InstanceSlot.";
  static constexpr std::string_view LimitReachedCaption = "客户端数量已达上限";
};

}  // namespace Assets::AOTScript
