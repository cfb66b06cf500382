/*
 * Serves a scratch folder over HTTP and drives one package against it, so that tests can publish,
 * download, activate and read content. Publish packs files into the folder that the request
 * handler reads. Prefetch and Activate set the version from which the host's addresses are built.
 * A restart has to come before them, because it creates the package they use.
 */
#include "package_test.h"

#include "assets/asset_bundle_crypto.h"
#include "platform/base/file.h"
#include "platform/base/format.h"

namespace Ovra::Testing {

namespace fs = std::filesystem;

std::shared_ptr<const MemoryDecryptor> MakeDecryptor(std::function<Bytes(ByteView, std::string_view)> decrypt) {
  struct Decryptor final : MemoryDecryptor {
    Bytes GetDecryptedData(const DecryptionArguments& args) const override { return decrypt(*args.data, args.context); }
    std::function<Bytes(ByteView, std::string_view)> decrypt;
  };
  const auto decryptor = std::make_shared<Decryptor>();
  decryptor->decrypt = std::move(decrypt);
  return decryptor;
}

// The version is read at each call and the main host comes first: with version "2", the file "a"
// gives main + "/2/a", then spare + "/2/a".
std::vector<std::string> PackageTest::Hosts::GetRemoteUrls(std::string_view fileName) const {
  return {Format("{}/{}/{}", main, version, fileName), Format("{}/{}/{}", spare, version, fileName)};
}

PackageTest::PackageTest() : decryptor(MakeDecryptor(&Assets::AOTScript::AssetBundleCrypto::Decrypt)) {
  hosts->main = server.Url("/main");
  hosts->spare = server.Url("/spare");
  server.Routes().set_tcp_nodelay(true);
  server.Routes().Get("/(?:main|spare)/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
    // The target keeps its prefix, so a test can tell which host was asked, although "/main/2/a"
    // and "/spare/2/a" both read "host/2/a".
    requests.With([&](auto& paths) { paths.push_back(request.target); });
    const fs::path path = Scratch() / "host" / request.matches[1].str();
    const std::string file = FileExists(path) ? ReadTextFile(path) : "";
    // A fault gets "" for a missing file as well as for an empty one. If it returns true, nothing
    // below runs, so it must have filled in the response itself.
    if (const Fault answer = fault.Get(); answer && answer(request, response, file)) return;
    response.status = FileExists(path) ? 200 : 404;
    response.body = file;
  });
  server.Start();
}

void PackageTest::Publish(const std::string& version, const ContentFiles& files) const {
  // Without this, files of an earlier publication could stay on the host beside the new ones.
  fs::remove_all(Published(version));
  Pack(Published(version), "Game", version, files, baseVersion);
}

std::vector<fs::path> PackageTest::CachedBundles() const {
  // Passing an error code makes a folder that does not exist yet give an empty list instead of an
  // exception.
  std::error_code noFolder;
  return {fs::directory_iterator(Cache() / "Bundles", noFolder), {}};
}

std::vector<std::string> PackageTest::TakeRequests() {
  return requests.With([](auto& paths) { return std::exchange(paths, {}); });
}

FileSystemParameters PackageTest::FileSystem() const {
  return {.remoteService = hosts,
          .copyManifestToCache = true,
          .decryptors = {{DecryptorSlot::AssetBundle, decryptor}, {DecryptorSlot::RawFile, decryptor}}};
}

void PackageTest::Restart(PlayModeOptions options) {
  package = std::make_shared<Package>("Game");
  EXPECT_EQ(Outcome(package->InitializeAsync(std::move(options))), "");
}

void PackageTest::RestartInHostMode(bool withBuiltIn) {
  HostOptions options{FileSystem(), withBuiltIn ? std::optional(FileSystem()) : std::nullopt};
  options.cache.baseVersion = baseVersion;
  Restart(options);
}

std::string PackageTest::Outcome(const std::shared_ptr<Operation>& operation) const {
  Await(operation->Completion());
  // Success has to go with an empty text, which lets callers compare the result with "" alone.
  EXPECT_EQ(operation->Succeeded(), operation->ErrorText().empty());
  return operation->ErrorText();
}

std::string PackageTest::Activate(const std::string& version) {
  hosts->version = version;
  return Outcome(package->LoadManifestAsync(version, 60));
}

std::shared_ptr<PrefetchOperation> PackageTest::Prefetch(const std::string& version) {
  hosts->version = version;
  return package->PrefetchManifestAsync(version, 60);
}

std::shared_ptr<Downloader> PackageTest::Prepare(const std::string& version, const DownloaderOptions& options) {
  const auto prefetch = Prefetch(version);
  EXPECT_EQ(Outcome(prefetch), "");
  return prefetch->CreateDownloader(options);
}

std::string PackageTest::Download(const std::shared_ptr<Downloader>& downloader) const {
  downloader->Start();
  return Outcome(downloader);
}

void PackageTest::UpdateTo(const std::string& version) {
  // A failed expectation does not return, so the activation is still tried after a failed
  // download.
  EXPECT_EQ(Download(Prepare(version)), "");
  EXPECT_EQ(Activate(version), "");
}

std::string PackageTest::Read(const std::string& location) const {
  const auto handle = package->LoadAssetAsync<TextAsset>(location);
  const std::string error = Outcome(handle);
  return error.empty() ? std::string(handle->AssetObject<TextAsset>()->Text()) : "failed: " + error;
}

}  // namespace Ovra::Testing
