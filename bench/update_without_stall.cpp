// The time to prepare, download and activate 20,000 small bundles, over the longest frame in it.

#include "package_host.h"
#include "platform/engine/engine.h"
#include "ratio.h"

namespace {

using namespace Ovra;

Task<> Update(std::shared_ptr<Package> package) {
  const auto prefetch = package->PrefetchManifestAsync("1", 60);
  co_await Bench::Success(prefetch);
  const auto downloader = prefetch->CreateDownloader({});
  downloader->Start();
  co_await Bench::Success(downloader);
  co_await Bench::Success(package->LoadManifestAsync("1", 60));
}

}  // namespace

int main() {
  Engine::Start({});
  const Bench::PackageHost host(Bench::ManyBundles(20'000, 100));
  Bench::Report("update_without_stall", 100, 3, [&] {
    const Testing::TempFolder cache;
    const auto package = host.NewClient(cache.Path());
    double longestFrame = 0;
    const double total = Bench::Seconds([&] { longestFrame = Bench::RunFrames([&] { return Update(package); }); });
    return total / longestFrame;
  });
  Engine::Quit();
}
