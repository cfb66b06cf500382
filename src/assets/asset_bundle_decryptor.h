#pragma once

#include "platform/packages/memory_decryptor.h"

namespace Assets::AOTScript {

// Takes every bundle for a file of `AssetBundleCrypto`'s format. It has no state. Any thread.
class AssetBundleDecryptor final : public Ovra::MemoryDecryptor {
 public:
  Ovra::Bytes GetDecryptedData(const Ovra::DecryptionArguments& args) const override;
};

}  // namespace Assets::AOTScript
