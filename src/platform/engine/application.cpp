/*
 * Keeps the state that the host and the client share for the whole process. The settings sit
 * behind a lock and are handed out as copies, the wish to quit is an atomic flag, and the screen's
 * numbers are plain variables for the main thread alone.
 */
#include "platform/engine/application.h"

#include <array>
#include <atomic>

#include "platform/async/task_state.h"
#include "platform/base/immortal.h"
#include "platform/base/mutex.h"

namespace Ovra {
namespace {

Synchronized<HostSettings>& TheSettings() {
  static auto& settings = MakeImmortal<Synchronized<HostSettings>>();
  return settings;
}

std::atomic<bool> quitRequested = false;

int screenWidth = 1280;
int screenHeight = 720;
float screenDpi = 0;

}  // namespace

std::string_view ToString(Platform platform) {
  // In the order of `Platform`, whose value is the index. A platform added there without a name
  // here makes `at` throw.
  constexpr std::array Names{"Android",   "IPhone",    "WindowsPlayer", "WindowsEditor",
                             "MacPlayer", "MacEditor", "LinuxPlayer",   "LinuxEditor"};
  return Names.at(static_cast<std::size_t>(platform));
}

HostSettings Application::Settings() {
  HostSettings settings = TheSettings().Get();
  // Filled in on the copy only, so the stored path stays empty. A data path of "/client" gives
  // "/client/StreamingAssets".
  if (settings.streamingAssetsPath.empty()) settings.streamingAssetsPath = settings.dataPath + "/StreamingAssets";
  return settings;
}

void Application::Configure(HostSettings settings) { TheSettings().Set(std::move(settings)); }

// A store to an atomic takes no lock, which a signal handler could otherwise wait on forever.
void Application::RequestQuit() { quitRequested = true; }
bool Application::QuitRequested() { return quitRequested; }
bool Application::IsQuitting() { return Detail::TaskState::IsQuitting(); }
void Application::MarkQuitting() { Detail::TaskState::BeginQuitting(); }

int Screen::Width() { return screenWidth; }
int Screen::Height() { return screenHeight; }
float Screen::Dpi() { return screenDpi; }
void Screen::SetDpi(float dpi) { screenDpi = dpi; }

void Screen::SetSize(int width, int height) {
  screenWidth = width;
  screenHeight = height;
}

}  // namespace Ovra
