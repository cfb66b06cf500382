/*
 * Runs the asset package manager against a local HTTP server that serves a scratch folder.
 * Configure writes a config with the server's address, Publish and Ship put packages where the
 * manager looks for them, and Read loads a text or returns the failure as text.
 */
#include "support/client_test.h"

#include "core/app_const.h"
#include "platform/base/file.h"
#include "platform/base/json.h"
#include "platform/engine/resources.h"

namespace Ovra::Testing {

ClientTest::ClientTest() {
  CreateFolders(Scratch() / "cdn");
  _host.Routes().set_mount_point("/", Scratch() / "cdn");
  _host.Routes().set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    // Recorded before the request is handled, so paths that are intercepted or not found are
    // listed as well.
    _requests.With([&](auto& requests) { requests.push_back(request.path); });
    // A copy, so a test may replace the interceptor while a request is running. An empty one lets
    // the request go on to the files.
    const Interceptor intercept = interceptor.Get();
    return intercept && intercept(request, response) ? httplib::Server::HandlerResponse::Handled
                                                     : httplib::Server::HandlerResponse::Unhandled;
  });
  _host.Start();
}

void ClientTest::Configure(PlayMode mode) {
  AssetPackageConfig stored;
  stored.resourceEndpoints.playMode = mode;
  (mode == PlayMode::Web ? stored.resourceEndpoints.webServerUrl : stored.resourceEndpoints.defaultHostServer) =
      _host.Url();
  // Without retries a failed download is reported after its first attempt.
  stored.runtimeSettings = {.mainVersion = std::to_string(BaseVersion), .resourceDownloadRetryCount = 0};
  PutResource("CustomAssetPackageConfig.json", ToJsonText(ToJson(stored)));
  config = Resources::Load<AssetPackageConfig>("CustomAssetPackageConfig");
}

ClientTest::AssetPackageManager& ClientTest::StartManager(PlayMode mode) {
  Configure(mode);
  // The manager's Init takes no config, so AppConst is given it first.
  Assets::AOTScript::AppConst::Init(*config);
  AssetPackageManager::Instance().Init();
  return AssetPackageManager::Instance();
}

void ClientTest::Publish(const std::string& package, int version, const ContentFiles& files) const {
  PackRemote(Scratch() / "cdn/Android", BaseVersion, package, version, files);
}

void ClientTest::Ship(PlayMode mode, const std::string& package, const ContentFiles& files) const {
  if (mode == PlayMode::EditorSimulate) return PutSimulatedContent(package, files);
  PackBuiltIn(package, "100", files);
  // Web mode gets the package twice, built in and on the server, both as version 100.
  if (mode == PlayMode::Web) Publish(package, 100, files);
}

std::string ClientTest::Read(const std::string& package, const std::string& location) const {
  const auto handle = AssetPackageManager::Instance().LoadAssetAsync<TextAsset>(location, package);
  if (!handle) return "failed: no such package";
  Await(handle->Completion());
  // The text is copied into a string, so it does not depend on the handle, which ends here.
  return handle->Succeeded() ? std::string(handle->AssetObject<TextAsset>()->Text()) : "failed: " + handle->ErrorText();
}

std::vector<std::string> ClientTest::TakeRequests() {
  return _requests.With([](auto& requests) { return std::exchange(requests, {}); });
}

}  // namespace Ovra::Testing
