#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/packages/package_library.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/packed_content.h"

namespace Ovra::Testing {

// The package "Game", and a host that serves each published version under "/main" and again under "/spare".
class PackageTest : public EngineTest {
 protected:
  // Answers in the host's place, or returns false. Gets the bytes that the host would send.
  using Fault = std::function<bool(const httplib::Request&, httplib::Response&, const std::string& file)>;

  struct Hosts final : RemoteService {
    std::vector<std::string> GetRemoteUrls(std::string_view fileName) const override;

    std::string main;
    std::string spare;
    std::string version;
  };

  PackageTest();

  // Replaces what the host has of that version.
  void Publish(const std::string& version, const ContentFiles& files) const;
  std::filesystem::path Published(const std::string& version) const { return Scratch() / "host" / version; }
  std::filesystem::path Cache() const { return PackageLibrary::CacheFolder("Game"); }
  std::vector<std::filesystem::path> CachedBundles() const;

  // The paths that were asked for since the last call.
  std::vector<std::string> TakeRequests();

  FileSystemParameters FileSystem() const;

  // Each begins with a new package, as a new process would, and expects it to initialise.
  void Restart(PlayModeOptions options);
  void RestartInHostMode(bool withBuiltIn = false);

  // The error text of the operation, once it is done.
  std::string Outcome(const std::shared_ptr<Operation>& operation) const;

  std::string Activate(const std::string& version);

  std::shared_ptr<PrefetchOperation> Prefetch(const std::string& version);

  // Prefetches a version and expects that to succeed.
  std::shared_ptr<Downloader> Prepare(const std::string& version, const DownloaderOptions& options = {});
  std::string Download(const std::shared_ptr<Downloader>& downloader) const;
  void UpdateTo(const std::string& version);

  // The text of an asset, or "failed: " and the reason.
  std::string Read(const std::string& location) const;

  int baseVersion = 1;  // Of what is published, and of `RestartInHostMode`, from now on.
  std::shared_ptr<Package> package;
  std::shared_ptr<Hosts> hosts = std::make_shared<Hosts>();
  std::shared_ptr<const MemoryDecryptor> decryptor;
  Synchronized<Fault> fault;
  Synchronized<std::vector<std::string>> requests;
  HttpServer server;
};

// A decryptor made of a function of the stored bytes and the context.
std::shared_ptr<const MemoryDecryptor> MakeDecryptor(std::function<Bytes(ByteView, std::string_view)> decrypt);

}  // namespace Ovra::Testing
