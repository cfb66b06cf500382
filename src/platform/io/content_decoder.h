#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/bytes.h"

namespace Ovra::Detail {

// Decodes a body from the content encodings that its answer names, gzip, deflate, br and zstd, and knows whether each
// of their streams has ended: a transfer can end whole while a stream that it carries was cut. The web thread's own.
class ContentDecoder {
 public:
  // Hands over a decoded piece, and answers whether more is wanted.
  using Take = std::function<bool(ByteView)>;

  // Undoes one encoding.
  class Stage;

  // From the values of the answer's Content-Encoding headers, in the order in which they were applied, such as
  // "gzip, br". Without any, or with "identity", the body passes as it is. Throws InvalidDataError for an encoding that
  // it does not know, or for more of them than a server would stack.
  explicit ContentDecoder(std::string_view encodings);
  ContentDecoder(ContentDecoder&&) noexcept;
  ContentDecoder& operator=(ContentDecoder&&) noexcept;
  ~ContentDecoder();

  // Hands what `piece` decodes to to `take`, in pieces of a bounded size, so that what the body grows to is never held
  // at once. Answers false once `take` has. Throws InvalidDataError for what is not in the encoding.
  bool Decode(ByteView piece, const Take& take);

  // Whether every stream that began has reached its end. A body of no bytes is whole.
  bool IsWhole() const;

 private:
  bool Feed(std::size_t stage, ByteView piece, const Take& take);

  std::vector<std::unique_ptr<Stage>> _stages;  // The last encoding that was applied first.
};

}  // namespace Ovra::Detail
