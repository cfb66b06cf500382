// The time to prepare, download and activate 20,000 small bundles, over the longest frame in it.

#include <algorithm>
#include <cstdio>
#include <vector>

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
  std::vector<double> longestFrames;
  Bench::Report("update_without_stall", 1000, 3, [&] {
    const Testing::TempFolder cache;
    const auto package = host.NewClient(cache.Path());
    double longestFrame = 0;
    const double total = Bench::Seconds([&] { longestFrame = Bench::RunFrames([&] { return Update(package); }); });
    longestFrames.push_back(longestFrame);
    return total / longestFrame;
  });
  longestFrames.erase(longestFrames.begin());  // That of the round to warm up.
  std::ranges::sort(longestFrames);
  std::fprintf(stderr, "update_without_stall: the longest frame took %.1f ms (the median of %zu rounds)\n",
               longestFrames[longestFrames.size() / 2] * 1000, longestFrames.size());
  Engine::Quit();
}
