#include "platform/packages/bundle_content.h"

#include "platform/base/crypto.h"
#include "platform/base/format.h"
#include "platform/packages/content_folder.h"

namespace Ovra {
namespace {

constexpr std::string_view Magic = "OVRABND1";

using PieceLength = std::uint32_t;

void AppendPiece(Bytes& output, ByteView piece) {
  if (piece.size() > Manifest::MaxBundleSize) throw InvalidDataError("A file is too large for a bundle.");
  const auto length = LittleEndian(static_cast<PieceLength>(piece.size()));
  output.insert(output.end(), length.begin(), length.end());
  output.insert(output.end(), piece.begin(), piece.end());
}

SharedBytes Take(SharedBytes& rest, std::size_t size) {
  const std::size_t available = rest.View().size();
  if (size > available) throw InvalidDataError("The bundle's content is truncated.");
  return std::exchange(rest, rest.Slice(size, available - size)).Slice(0, size);
}

SharedBytes TakePiece(SharedBytes& rest) {
  const SharedBytes length = Take(rest, sizeof(PieceLength));
  return Take(rest, ReadLittleEndian<PieceLength>(length.View()));
}

const MemoryDecryptor* DecryptorIn(DecryptorSlot slot, const Decryptors& decryptors) {
  const auto entry = decryptors.find(slot);
  return entry == decryptors.end() ? nullptr : entry->second.get();
}

}  // namespace

Bytes SerializeBundle(const BundleContent& content) {
  Bytes output = ToBytes(AsBytes(Magic));
  for (const auto& [location, bytes] : content) {
    AppendPiece(output, AsBytes(location));
    AppendPiece(output, bytes.View());
  }
  return output;
}

BundleContent ParseBundle(const SharedBytes& plaintext) {
  SharedBytes rest = plaintext;
  if (AsText(Take(rest, Magic.size()).View()) != Magic) throw InvalidDataError("The bundle's format is not supported.");
  BundleContent content;
  while (!rest.View().empty()) {
    std::string location(AsText(TakePiece(rest).View()));
    if (!content.emplace(std::move(location), TakePiece(rest)).second) {
      throw InvalidDataError("The bundle holds a location twice.");
    }
  }
  return content;
}

std::string BundleContext(std::string_view packageName, const BundleRecord& bundle) {
  return Format("{}/{}", packageName, ContentFolder::NameOf(bundle));
}

void CheckStoredBundle(const BundleRecord& record, std::uint64_t size, ByteView sha256) {
  if (size != record.size) throw DamagedBundleError(Format("The file has {} bytes instead of {}.", size, record.size));
  if (ToHex(sha256) != record.sha256) throw DamagedBundleError("The file does not match its hash.");
}

Bytes DecryptBundle(const DecryptionArguments& args, const Decryptors& decryptors) {
  const bool raw = args.bundle->raw;
  const auto* const first = DecryptorIn(raw ? DecryptorSlot::RawFile : DecryptorSlot::AssetBundle, decryptors);
  const auto* const fallback = raw ? nullptr : DecryptorIn(DecryptorSlot::AssetBundleFallback, decryptors);
  try {
    if (!first) throw InvalidOperationError("Its file system has no decryptor for it.");
    return first->GetDecryptedData(args);
  } catch (const std::exception&) {
    if (!fallback || fallback == first) throw;
  }
  return fallback->GetDecryptedData(args);
}

BundleContent OpenBundle(std::string_view packageName, const BundleRecord& record, ByteView stored,
                         std::string filePath, const Decryptors& decryptors) {
  CheckStoredBundle(record, stored.size(), Sha256(stored));
  const SharedBytes plaintext(
      DecryptBundle({&record, stored, std::move(filePath), BundleContext(packageName, record)}, decryptors));
  return record.raw ? BundleContent{{record.locations.front(), plaintext}} : ParseBundle(plaintext);
}

}  // namespace Ovra
