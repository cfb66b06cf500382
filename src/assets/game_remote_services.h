#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/packages/remote_service.h"

namespace Assets::AOTScript {

// Candidate URLs for the files of one package, main host first: root/base-B/hot/h-R/package/file, with the package and
// the file escaped. Without both versions the path is root/package/file, and without a package root/file. A blank root
// names no host and gives no candidate. Main thread only.
class GameRemoteServices final : public Ovra::RemoteService {
 public:
  explicit GameRemoteServices(std::string_view remoteUrl) : GameRemoteServices(remoteUrl, remoteUrl, "", 0, 0) {}
  GameRemoteServices(std::string_view mainUrl, std::string_view fallbackUrl, std::string_view packageName)
      : GameRemoteServices(mainUrl, fallbackUrl, packageName, 0, 0) {}
  GameRemoteServices(std::string_view mainUrl, std::string_view fallbackUrl, std::string_view packageName,
                     int resourceVersion)
      : GameRemoteServices(mainUrl, fallbackUrl, packageName, resourceVersion, resourceVersion) {}

  // A blank fallback stands for the main URL, and a base version of 0 or less for the resource version.
  GameRemoteServices(std::string_view mainUrl, std::string_view fallbackUrl, std::string_view packageName,
                     int baseVersion, int resourceVersion);

  // Points later requests at another resource version. Throws ArgumentOutOfRangeError unless it is positive.
  void SetResourceVersion(int resourceVersion);

  std::vector<std::string> GetRemoteUrls(std::string_view fileName) const override;

 private:
  // Trimmed, and without the slashes at its end.
  static std::string NormalizeRoot(std::string_view rootUrl);
  std::string BuildUrl(std::string_view rootUrl, std::string_view fileName) const;

  const std::string _mainUrl;
  const std::string _fallbackUrl;
  const std::string _packageName;
  std::string _baseDirectorySegment;
  std::string _hotDirectorySegment;
};

}  // namespace Assets::AOTScript
