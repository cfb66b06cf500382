#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/bytes.h"

// Digests, ciphers and their encodings. Any thread. Failures of the library behind them are CryptographicErrors.
namespace Ovra {

// A digest that is fed in pieces.
class Digest {
 public:
  static Digest Sha256();
  static Digest Md5();
  static Digest HmacSha256(ByteView key);

  Digest(Digest&&) noexcept;
  Digest& operator=(Digest&&) noexcept;
  ~Digest();

  Digest& Update(ByteView bytes);

  // Call once, last.
  Bytes Finish();

 private:
  struct State;
  explicit Digest(std::unique_ptr<State> state);

  std::unique_ptr<State> _state;
};

inline Bytes Sha256(ByteView bytes) { return Digest::Sha256().Update(bytes).Finish(); }
inline Bytes Md5(ByteView bytes) { return Digest::Md5().Update(bytes).Finish(); }
inline Bytes HmacSha256(ByteView key, ByteView bytes) { return Digest::HmacSha256(key).Update(bytes).Finish(); }

// AES with PKCS #7 padding. The key has 16, 24 or 32 bytes. Borrows the key and the vector.
class Aes {
 public:
  static constexpr std::size_t BlockSize = 16;

  static Aes Cbc(ByteView key, ByteView initializationVector);
  static Aes Ecb(ByteView key) { return {key, {}}; }

  Bytes Encrypt(ByteView plaintext) const { return Transform(plaintext, true); }
  Bytes Decrypt(ByteView ciphertext) const { return Transform(ciphertext, false); }

 private:
  Aes(ByteView key, ByteView initializationVector) : _key(key), _initializationVector(initializationVector) {}
  Bytes Transform(ByteView input, bool encrypt) const;

  ByteView _key;
  ByteView _initializationVector;
};

// Unpredictable bytes.
Bytes RandomBytes(std::size_t count);

// Takes the same time wherever two ranges of one size differ.
bool FixedTimeEquals(ByteView left, ByteView right);

// Fills with zeros in a way that the optimiser cannot drop.
void Wipe(std::span<std::uint8_t> bytes);

// The standard alphabet, with padding and without line breaks.
std::string ToBase64(ByteView bytes);

// Skips ASCII white space. Throws FormatError, which never quotes the text: it may be a key.
Bytes FromBase64(std::string_view text);

}  // namespace Ovra
