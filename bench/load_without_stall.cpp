// The time to decrypt a bundle of 64 MiB, over the longest frame while it is downloaded and loaded.

#include "assets/asset_bundle_crypto.h"
#include "package_host.h"
#include "platform/base/file.h"
#include "platform/engine/engine.h"
#include "ratio.h"

namespace {

using namespace Ovra;

double LongestFrameOfLoad(const Bench::PackageHost& host) {
  const Testing::TempFolder cache;
  const auto package = host.NewClient(cache.Path());
  std::shared_ptr<AssetHandle> handle;
  return Bench::RunFrames([&] { return Bench::Success(handle = package->LoadAssetAsync<TextAsset>("large")); });
}

}  // namespace

int main() {
  Engine::Start({});
  const Bench::PackageHost host({{"large", std::string(64 << 20, 'x')}});
  const Bytes stored = ReadFile(host.Bundles().front());
  Bench::Report("load_without_stall", 10, 5, [&] {
    return Bench::Seconds([&] { Assets::AOTScript::AssetBundleCrypto::Decrypt(stored, "Bench/large"); }) /
           LongestFrameOfLoad(host);
  });
  Engine::Quit();
}
