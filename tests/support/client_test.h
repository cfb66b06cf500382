#pragma once

#include <functional>
#include <string>
#include <vector>

#include "assets/asset_package_manager.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/packed_content.h"

namespace Ovra::Testing {

// A client of main version 7, and a real host for its packages.
class ClientTest : public EngineTest {
 protected:
  using AssetPackageConfig = Assets::AOTScript::AssetPackageConfig;
  using AssetPackageManager = Assets::AOTScript::AssetPackageManager;

  static constexpr int BaseVersion = 7;

  ClientTest();

  // Puts the build configuration among the resources. `config` is the very object that the client will read.
  void Configure(PlayMode mode);

  // What the launcher does before its flow.
  AssetPackageManager& StartManager(PlayMode mode);

  void Publish(const std::string& package, int version, const ContentFiles& files) const;

  // Puts version 100 wherever that mode starts from.
  void Ship(PlayMode mode, const std::string& package, const ContentFiles& files) const;

  // The text of an asset, or "failed: " and the reason.
  std::string Read(const std::string& package, const std::string& location) const;

  // The paths that the host was asked for since the last call.
  std::vector<std::string> TakeRequests();

  // Sees each request first, on a thread of the host. Returns true if it has answered.
  using Interceptor = std::function<bool(const httplib::Request&, httplib::Response&)>;
  Synchronized<Interceptor> interceptor;

  Ref<AssetPackageConfig> config;

 private:
  Synchronized<std::vector<std::string>> _requests;
  HttpServer _host;
};

}  // namespace Ovra::Testing
