#pragma once

#include <string>

namespace Assets::AOTScript {

// The answer of the version service. Only `rcode` and `resver` are looked at: the rest is for the game.
struct HttpDataVersion final {
  int rcode = -1;  // 0 if the request was accepted.
  int appver = 5;
  std::string appcontent;
  int resver = 0;
  std::string url;
  std::string rescontent;
  std::string hotUrl;
  std::string dcode;
  int isWhite = 0;
  std::string appStoreIp;
  std::string other;
  bool channelIsUse = false;
  bool allowAccountLogin = true;

  // One "name:value" line for each field.
  std::string ToString() const;

  void Fields(auto&& field) {
    field("rcode", rcode);
    field("appver", appver);
    field("appcontent", appcontent);
    field("resver", resver);
    field("url", url);
    field("rescontent", rescontent);
    field("hotUrl", hotUrl);
    field("dcode", dcode);
    field("isWhite", isWhite);
    field("appStoreIp", appStoreIp);
    field("other", other);
    field("channelIsUse", channelIsUse);
    field("allowAccountLogin", allowAccountLogin);
  }
};

}  // namespace Assets::AOTScript
