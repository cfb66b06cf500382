/*
 * Compresses a text in one go with the library its encoding names; unless `finished`, the stream
 * is flushed but not ended, so the text decodes in full while the end marker is missing.
 */
#include "compressed.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

namespace Ovra::Testing {

std::string Compressed(std::string_view encoding, std::string_view text, bool finished) {
  // Twice the text and 1024 bytes leave room even for text that does not compress, as the output
  // is not enlarged later.
  std::string out(text.size() * 2 + 1024, '\0');
  std::size_t size = 0;
  if (encoding == "br") {
    BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    std::size_t inLeft = text.size(), outLeft = out.size();
    auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    auto* next = reinterpret_cast<std::uint8_t*>(out.data());
    // Runs once even for an empty text, so that its end is still written.
    do {
      EXPECT_TRUE(BrotliEncoderCompressStream(state, finished ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_FLUSH,
                                              &inLeft, &in, &outLeft, &next, nullptr));
    } while (inLeft > 0 || BrotliEncoderHasMoreOutput(state));
    BrotliEncoderDestroyInstance(state);
    size = out.size() - outLeft;
  } else if (encoding == "zstd") {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_inBuffer in{text.data(), text.size(), 0};
    ZSTD_outBuffer next{out.data(), out.size(), 0};
    while (ZSTD_compressStream2(context, &next, &in, finished ? ZSTD_e_end : ZSTD_e_flush) != 0) {
    }
    ZSTD_freeCCtx(context);
    size = next.pos;
  } else {
    z_stream stream{};
    // zlib reads 31 as gzip and 15 as its own wrapper, each with a 32 KiB window; -15 is raw
    // deflate without either.
    const int window = encoding == "gzip" ? 31 : encoding == "deflate" ? 15 : -15;
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, window, 8, Z_DEFAULT_STRATEGY), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, finished ? Z_FINISH : Z_SYNC_FLUSH), finished ? Z_STREAM_END : Z_OK);
    size = stream.total_out;
    deflateEnd(&stream);
  }
  out.resize(size);
  return out;
}

}  // namespace Ovra::Testing
