// The speed of loading 2,000 cached bundles of 64 KiB with the frame loop at 60 Hz, over that with it unthrottled.

#include "package_host.h"
#include "platform/engine/engine.h"
#include "ratio.h"

namespace {

using namespace Ovra;

// Starts all loads before awaiting the first, so that they can overlap. The coroutine holds plain
// pointers, so the package and the files must outlive it.
Task<> LoadAll(Package* package, const Testing::ContentFiles* files) {
  std::vector<std::shared_ptr<AssetHandle>> handles;
  for (const auto& [location, content] : *files) handles.push_back(package->LoadAssetAsync<TextAsset>(location));
  for (const auto& handle : handles) co_await Bench::Success(handle);
}

}  // namespace

int main() {
  Engine::Start({});
  const Testing::ContentFiles files = Bench::ManyBundles(2000, 64 << 10);
  const Bench::PackageHost host(files);
  const Testing::TempFolder cache;
  const auto package = host.NewClient(cache.Path());
  const auto downloader = package->CreateDownloader({});
  downloader->Start();
  // Fills the cache before anything is timed.
  Bench::RunFrames([&] { return Bench::Success(downloader); });

  const auto secondsOfLoad = [&](bool at60Hz) {
    return Bench::Seconds([&] { Bench::RunFrames([&] { return LoadAll(package.get(), &files); }, at60Hz); });
  };
  // Near 1 if loading does not wait for frames. Finishing just one bundle per frame would take
  // 2000 / 60, about 33 seconds, at 60 Hz.
  Bench::Report("many_bundles_load", 0.5, 5, [&] { return secondsOfLoad(false) / secondsOfLoad(true); });
  Engine::Quit();
}
