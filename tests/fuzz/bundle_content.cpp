/*
 * Parses the input as a bundle and requires that serializing it restores the size.
 */
#include "platform/packages/bundle_content.h"

#include "fuzz_target.h"

void Ovra::Fuzz::Try(ByteView input) {
  const BundleContent content = ParseBundle(SharedBytes(ToBytes(input)));
  Require(SerializeBundle(content).size() == input.size(), "Every byte belongs to exactly one file.");
}
