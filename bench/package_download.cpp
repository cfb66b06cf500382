// The speed of the downloader for 1,000 bundles of 64 KiB, four at a time beside a frame loop, over that of curl
// followed by a flush.

#include <unistd.h>

#include <cstdlib>

#include "package_host.h"
#include "platform/base/format.h"
#include "platform/engine/engine.h"
#include "ratio.h"

namespace {

using namespace Ovra;
using Testing::TempFolder;

double SecondsOfCurl(const Bench::PackageHost& host) {
  const TempFolder target;
  std::string list;
  for (const auto& bundle : host.Bundles()) list += Format("url = {}{}\n", host.Url(), bundle.filename().string());
  Testing::PutFile(target.Path() / "list", list);
  const std::string command = Format(
      "cd '{}' && curl --no-progress-meter --fail --fail-early --parallel --parallel-max 4 --remote-name-all "
      "--config list && sync -f .",
      target.Path().string());
  sync();  // Or the baseline would pay for what others have written.
  return Bench::Seconds([&] {
    if (std::system(command.c_str()) != 0) throw Error("curl has failed.");
  });
}

double SecondsOfDownloader(const Bench::PackageHost& host) {
  const TempFolder cache;
  const auto package = host.NewClient(cache.Path());
  return Bench::Seconds([&] {
    const auto downloader = package->CreateDownloader({.maxConcurrency = 4});
    downloader->Start();
    Bench::RunFrames([&] { return Bench::Success(downloader); });
  });
}

}  // namespace

int main() {
  Engine::Start({});
  const Bench::PackageHost host(Bench::ManyBundles(1000, 64 << 10));
  Bench::Report("package_download", 0.7, 7, [&] { return SecondsOfCurl(host) / SecondsOfDownloader(host); });
  Engine::Quit();
}
