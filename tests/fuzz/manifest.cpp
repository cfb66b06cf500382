#include "platform/packages/manifest.h"

#include "fuzz_target.h"
#include "platform/base/file.h"
#include "platform/packages/package_files.h"

void Ovra::Fuzz::Try(ByteView input) {
  const Manifest manifest = Manifest::Parse(input);
  Require(IsPlainFileName(PackageFiles::ManifestFileName(manifest.PackageName(), manifest.Version())),
          "The manifest stays inside the cache.");
  for (const BundleRecord& bundle : manifest.Bundles()) {
    Require(IsPlainFileName(bundle.FileName()), "A bundle stays inside the cache.");
    for (const std::string& location : bundle.locations) {
      Require(&manifest.Bundles().at(manifest.BundlesFor(location).front()) == &bundle, "A location finds its bundle.");
    }
  }
}
