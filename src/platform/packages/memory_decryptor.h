#pragma once

#include <optional>
#include <string>

#include "platform/base/bytes.h"

namespace Ovra {

struct BundleRecord;

struct DecryptionArguments {
  const BundleRecord* bundle = nullptr;  // What the manifest says about it.
  std::optional<ByteView> data;          // The encrypted file, if it is in memory already.
  std::string filePath;                  // Empty for a bundle from the web, and for a hash file.
  std::string context;                   // What the file was encrypted for. One of another context is refused.
};

// Authenticates a stored bundle, and turns it into its plain bytes. Called on worker threads, several at a time.
class MemoryDecryptor {
 public:
  virtual ~MemoryDecryptor() = default;

  // What it throws fails the load that asked for the bundle.
  virtual Bytes GetDecryptedData(const DecryptionArguments& args) const = 0;
};

}  // namespace Ovra
