#include "platform/packages/package_writer.h"

#include <set>

#include "platform/base/crypto.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/packages/content_folder.h"
#include "platform/packages/package_files.h"
#include "platform/packages/package_folder.h"

namespace Ovra {
namespace {

Bytes Encrypt(const PackageBuild& build, const BundleRecord& bundle) {
  const BundleContent content = ContentFolder::ReadBundle(build.contentFolder, bundle);
  const std::string context = BundleContext(build.packageName, bundle);
  try {
    return bundle.raw ? build.encrypt(content.begin()->second.View(), context)
                      : build.encrypt(SerializeBundle(content), context);
  } catch (const ArgumentOutOfRangeError& error) {
    const std::string name = ContentFolder::NameOf(bundle);
    throw InvalidDataError(bundle.raw ? Format("'{}' is too large: {}", name, error.what())
                                      : Format("The files of the folder '{}' share one bundle, which is too large: {} "
                                               "Split the folder into several.",
                                               name, error.what()));
  }
}

// Shows each stored bundle to `take`, and returns the manifest of them all.
SealedManifest Pack(const PackageBuild& build, std::vector<BundleRecord> bundles,
                    const std::function<void(const BundleRecord&, ByteView)>& take) {
  for (BundleRecord& bundle : bundles) {
    const Bytes stored = Encrypt(build, bundle);
    bundle.sha256 = ToHex(Sha256(stored));
    bundle.size = stored.size();
    take(bundle, stored);
  }
  const Bytes manifest = Manifest(build.packageName, build.version, build.baseVersion, std::move(bundles)).Serialize();
  if (manifest.size() > Manifest::MaxFileSize) throw InvalidDataError("The package has too many files for a manifest.");
  const std::string context = PackageFiles::HashFileName(build.packageName, build.version);
  return {manifest, build.encrypt(AsBytes(SealedManifest::SealOf(manifest)), context)};
}

}  // namespace

PackageSummary WritePackage(const PackageBuild& build) {
  if (!IsPlainFileName(build.packageName)) throw InvalidDataError("The package name cannot name a folder.");
  PackageFiles::CheckVersion(build.version);
  const std::vector<BundleRecord> bundles = ContentFolder::PlanBundles(build.contentFolder);
  const auto output = PackageFolder::Published(build.packageName, build.outputFolder);

  // A client that has this version will never ask for it again.
  if (build.baseVersion > 0 && output.HasManifest(build.version) &&
      output.ReadManifest(build.version).hashFile != Pack(build, bundles, [](auto&&...) {}).hashFile) {
    throw InvalidOperationError(
        Format("Version {} of package '{}' is published already, with other content or another key. Use a new version.",
               build.version, build.packageName));
  }

  CreateFolders(build.outputFolder);
  PackageSummary summary{.bundleCount = bundles.size()};
  FileGroup files;
  std::set<std::string> written;
  const SealedManifest manifest = Pack(build, bundles, [&](const BundleRecord& bundle, ByteView stored) {
    files.Add(output.PathOf(bundle), stored);
    written.insert(bundle.FileName());
    summary.fileCount += bundle.locations.size();
    summary.totalBytes += bundle.size;
  });
  files.Commit();
  output.WriteManifest(build.version, manifest);
  output.WriteVersion(build.version);
  // Only now, so that the folder holds a whole version throughout and a pack that fails takes nothing from it. The one
  // of a client ships all that it holds, and a host serves the drafts of killed writers too.
  output.DropAllBut(build.version, written);
  output.DropDrafts();
  return summary;
}

}  // namespace Ovra
