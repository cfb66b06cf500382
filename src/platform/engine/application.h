#pragma once

#include <string>
#include <string_view>

namespace Ovra {

enum class Platform { Android, IPhone, WindowsPlayer, WindowsEditor, MacPlayer, MacEditor, LinuxPlayer, LinuxEditor };

std::string_view ToString(Platform platform);

// What the host says about the client it runs.
struct HostSettings {
  Platform platform = Platform::LinuxPlayer;
  bool isEditor = false;
  bool isPlaying = true;
  bool isDevelopmentBuild = false;
  std::string version;

  // The client folder, which holds "Resources" and "StreamingAssets".
  std::string dataPath;

  // Empty for the "StreamingAssets" of the client folder. A web build gives a URL.
  std::string streamingAssetsPath;

  // The writable folder that outlasts the process.
  std::string persistentDataPath;
};

// The running client. Any thread.
class Application {
 public:
  Application() = delete;

  // A snapshot, with `streamingAssetsPath` filled in.
  static HostSettings Settings();

  // For the host, before it creates the first object.
  static void Configure(HostSettings settings);

  // Asks the host to quit after this frame. Safe even in a signal handler.
  static void RequestQuit();
  static bool QuitRequested();

  // True from the moment that all components have had their quit notice.
  static bool IsQuitting();

 private:
  friend class Engine;
  static void MarkQuitting();
};

// What the client is shown on. The host keeps it up to date. Main thread only.
class Screen {
 public:
  Screen() = delete;

  // In pixels.
  static int Width();
  static int Height();
  static void SetSize(int width, int height);

  // 0 when unknown.
  static float Dpi();
  static void SetDpi(float dpi);
};

}  // namespace Ovra
