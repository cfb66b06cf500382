/*
 * Answers whether this client may start, and carries out the refusal: a log entry, a message and a
 * request to quit. The caller of `TryAcquire` decides which of the two follows.
 */
#include "launch/client_instance_guard.h"

#include <string>

#include "core/app_const.h"
#include "core/game_log.h"
#include "platform/base/format.h"
#include "platform/engine/application.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using Logging::GameLog;

constexpr std::string_view Tag = "ClientInstanceGuard";

// Built once, before `main` runs, with the limit of 3 filled in.
const std::string LimitReachedMessage = Format("同一台设备最多同时运行 {0} 个客户端，\n请关闭其他客户端后再启动。",
                                               ClientInstanceGuard::MaxConcurrentInstances);

bool IsLimitedPlatform() { return Application::Settings().platform == Platform::WindowsPlayer; }

// Writes the text to the log as a warning and opens no window.
void ShowNativeMessage(std::string_view text, std::string_view caption) {
  GameLog::LogWarning(Tag, Format("[ClientInstanceGuard] {}：{}", caption, text));
}

}  // namespace

bool ClientInstanceGuard::TryAcquire() {
  // Decides only about the log entry, not about the result.
  if (IsLimitedPlatform() && AppConst::IsIntranetEnvironment()) {
    GameLog::Log(Tag, "[ClientInstanceGuard] 内网环境，跳过同设备客户端数量限制。");
  }
  return true;
}

void ClientInstanceGuard::NotifyLimitReachedAndQuit() {
  GameLog::LogWarning(
      Tag, Format("[ClientInstanceGuard] 同设备客户端数已达上限 {0}，本次启动退出。", MaxConcurrentInstances));
  ShowNativeMessage(LimitReachedMessage, LimitReachedCaption);
  Application::RequestQuit();
}

}  // namespace Assets::AOTScript
