#include "platform/packages/package_writer.h"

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
  const std::string context = Format("{}/{}", build.packageName, ContentFolder::NameOf(bundle));
  if (bundle.raw) return build.encrypt(content.begin()->second.View(), context);
  return build.encrypt(SerializeBundle(content), context);
}

}  // namespace

PackageSummary WritePackage(const PackageBuild& build) {
  if (!IsPlainFileName(build.packageName)) throw InvalidDataError("The package name cannot name a folder.");
  PackageFiles::CheckVersion(build.version);
  std::vector<BundleRecord> bundles = ContentFolder::PlanBundles(build.contentFolder);

  const auto output = PackageFolder::Published(build.packageName, build.outputFolder);
  CreateFolders(build.outputFolder);
  PackageSummary summary{.bundleCount = bundles.size()};
  for (BundleRecord& bundle : bundles) {
    const Bytes stored = Encrypt(build, bundle);
    bundle.sha256 = ToHex(Sha256(stored));
    bundle.size = stored.size();
    WriteFileAtomically(output.PathOf(bundle), stored);
    summary.fileCount += bundle.locations.size();
    summary.totalBytes += bundle.size;
  }

  const Bytes manifest = Manifest(build.packageName, build.version, std::move(bundles)).Serialize();
  if (manifest.size() > Manifest::MaxFileSize) throw InvalidDataError("The package has too many files for a manifest.");
  output.WriteManifest(build.version, manifest);
  output.WriteVersion(build.version);
  return summary;
}

}  // namespace Ovra
