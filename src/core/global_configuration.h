#pragma once

#include <string>
#include <string_view>

namespace Assets::AOTScript {

// The client's own record in the local data store.
struct GlobalConfiguration {
  static constexpr std::string_view Key = "GlobalConfiguration";

  float musicVolume = 1.0F;
  float soundVolume = 1.0F;
  std::string language = "zh-CN";
  std::string UserID;
  int ResourcesVersion = 100;
  int ReadyBootstrapVersion = 0;
  std::string ReadyBootstrapAppVersion;  // The app version that committed the ready version.

  void Fields(auto&& field) {
    field("musicVolume", musicVolume);
    field("soundVolume", soundVolume);
    field("language", language);
    field("UserID", UserID);
    field("ResourcesVersion", ResourcesVersion);
    field("ReadyBootstrapVersion", ReadyBootstrapVersion);
    field("ReadyBootstrapAppVersion", ReadyBootstrapAppVersion);
  }
};

}  // namespace Assets::AOTScript
