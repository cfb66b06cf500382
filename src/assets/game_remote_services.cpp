/*
 * Builds download URLs from parts that are prepared ahead. The constructor cleans the roots and
 * the package name and fixes the base segment, while SetResourceVersion can replace the hot
 * segment later. GetRemoteUrls puts the parts together on each call, so a new version affects only
 * the URLs built after it.
 */
#include "assets/game_remote_services.h"

#include "assets/asset_log_tag.h"
#include "core/game_log.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/base/uri.h"

namespace Assets::AOTScript {

using namespace Ovra;
using Logging::GameLog;

GameRemoteServices::GameRemoteServices(std::string_view mainUrl, std::string_view fallbackUrl,
                                       std::string_view packageName, int baseVersion, int resourceVersion)
    : _mainUrl(NormalizeRoot(mainUrl)),
      _fallbackUrl(IsBlank(fallbackUrl) ? _mainUrl : NormalizeRoot(fallbackUrl)),
      _packageName(Trim(packageName, "/")) {
  // With base version 0 and resource version 7 the segments are "base-7" and "hot/h-7". With both
  // at 0 they stay empty, and SetResourceVersion is not called, as it would throw.
  const int base = baseVersion > 0 ? baseVersion : resourceVersion;
  if (base > 0) _baseDirectorySegment = Format("base-{}", base);
  if (resourceVersion > 0) SetResourceVersion(resourceVersion);
}

void GameRemoteServices::SetResourceVersion(int resourceVersion) {
  if (resourceVersion <= 0) throw ArgumentOutOfRangeError("资源版本必须大于 0。", "resourceVersion", resourceVersion);
  _hotDirectorySegment = Format("hot/h-{}", resourceVersion);
}

std::vector<std::string> GameRemoteServices::GetRemoteUrls(std::string_view fileName) const {
  std::vector<std::string> urls;
  if (_mainUrl.empty()) {
    GameLog::LogWarning(AssetLogTag, "Main remote URL is not configured.");
  } else {
    urls.push_back(BuildUrl(_mainUrl, fileName));
  }
  // An equal fallback is left out, so that the same address is not offered twice.
  if (!_fallbackUrl.empty() && _fallbackUrl != _mainUrl) urls.push_back(BuildUrl(_fallbackUrl, fileName));
  return urls;
}

std::string GameRemoteServices::NormalizeRoot(std::string_view rootUrl) {
  return std::string(TrimEnd(Trim(rootUrl), "/"));
}

std::string GameRemoteServices::BuildUrl(std::string_view rootUrl, std::string_view fileName) const {
  // Escaped, so that a host serves the file of that very name: a name may hold "#", "?" or "%".
  const std::string file = EscapePathSegment(fileName);
  const std::string package = EscapePathSegment(_packageName);
  if (package.empty()) return Format("{}/{}", rootUrl, file);
  // One segment alone is not used: base version 3 without a resource version still gives the short
  // path.
  if (_baseDirectorySegment.empty() || _hotDirectorySegment.empty()) return Format("{}/{}/{}", rootUrl, package, file);
  return Format("{}/{}/{}/{}/{}", rootUrl, _baseDirectorySegment, _hotDirectorySegment, package, file);
}

}  // namespace Assets::AOTScript
