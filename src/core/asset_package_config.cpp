#include "core/asset_package_config.h"

#include <algorithm>

#include "platform/base/json.h"
#include "platform/base/text.h"

namespace Assets::AOTScript {

using namespace Ovra;

const std::string& ResourceEndpointConfig::MainHostServer(PlayMode mode) const {
  return mode == PlayMode::Web ? webServerUrl : defaultHostServer;
}

const std::string& ResourceEndpointConfig::FallbackHostServer(PlayMode mode) const {
  return mode == PlayMode::Web ? webFallbackServerUrl : fallbackHostServer;
}

std::string ResourceEndpointConfig::GetPlatformMainHostServer(PlayMode mode) const {
  return CombineUrl(MainHostServer(mode), {GetDefaultPlatformName()});
}

std::string ResourceEndpointConfig::GetPlatformFallbackHostServer(PlayMode mode) const {
  return CombineUrl(FallbackHostServer(mode), {GetDefaultPlatformName()});
}

std::string ResourceEndpointConfig::CombineUrl(std::string_view baseUrl,
                                               std::initializer_list<std::string_view> segments) {
  std::string url(TrimEnd(baseUrl, "/"));
  for (const std::string_view segment : segments) {
    if (!IsBlank(segment)) url.append(url.empty() ? "" : "/").append(Trim(segment, "/"));
  }
  return url;
}

std::string NetworkEndpointConfig::GetLoginHttpBaseUrl() const { return std::string(TrimEnd(loginHttpBaseUrl, "/")); }

std::string NetworkEndpointConfig::GetOrderHttpBaseUrl() const {
  const std::string_view url = TrimEnd(orderHttpBaseUrl, "/");
  return IsBlank(url) ? GetLoginHttpBaseUrl() : std::string(url);
}

Ref<AssetPackageConfig> AssetPackageConfig::Decode(const AssetFile& file) {
  const auto config = MakeObject<AssetPackageConfig>();
  ReadJson(ParseJson(AsText(file.bytes.View())), *config);
  return config;
}

int AssetPackageConfig::ResourceDownloadMaxConcurrency() const {
  return std::clamp(runtimeSettings.resourceDownloadMaxConcurrency, 1, 16);
}

int AssetPackageConfig::ResourceDownloadRetryCount() const {
  return std::clamp(runtimeSettings.resourceDownloadRetryCount, 0, 5);
}

}  // namespace Assets::AOTScript
