#include "platform/io/content_decoder.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <new>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"

namespace Ovra::Detail {

class ContentDecoder::Stage {
 public:
  virtual ~Stage() = default;

  bool Decode(ByteView input, const Take& take) {
    _hasBegun = true;
    return Undo(input, take);
  }

  bool IsWhole() const { return !_hasBegun || HasEnded(); }

 protected:
  static constexpr std::size_t PieceSize = 64 << 10;

  virtual bool Undo(ByteView input, const Take& take) = 0;
  virtual bool HasEnded() const = 0;

  // Hands over what was decoded into `_piece`.
  bool Hand(std::size_t size, const Take& take) const { return size == 0 || take({_piece.data(), size}); }

  std::vector<std::uint8_t> _piece = std::vector<std::uint8_t>(PieceSize);

 private:
  bool _hasBegun = false;
};

namespace {

// At most as many as a server stacks: each costs memory, whatever the body holds.
constexpr std::size_t MaxEncodings = 5;
// What RFC 9659 lets a zstd stream of HTTP ask for.
constexpr int ZstdMaxWindowLog = 23;

class Inflating final : public ContentDecoder::Stage {
 public:
  // Deflate is meant to come with zlib's header, and sometimes comes without.
  explicit Inflating(bool isGzip) : _isGzip(isGzip) {
    if (inflateInit2(&_stream, isGzip ? MAX_WBITS + 32 : MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  Inflating(const Inflating&) = delete;
  Inflating& operator=(const Inflating&) = delete;
  ~Inflating() override { inflateEnd(&_stream); }

 private:
  // What follows the end of the stream is not the body's, and goes.
  bool Undo(ByteView input, const ContentDecoder::Take& take) override {
    if (_hasEnded) return true;
    const bool isFirst = _stream.total_in == 0;
    _stream.next_in = const_cast<Bytef*>(input.data());
    _stream.avail_in = static_cast<uInt>(input.size());
    while (true) {
      _stream.next_out = _piece.data();
      _stream.avail_out = static_cast<uInt>(_piece.size());
      const int result = inflate(&_stream, Z_NO_FLUSH);
      if (result == Z_DATA_ERROR && !_isGzip && isFirst && _stream.total_out == 0 && !_isRaw) {
        _isRaw = true;
        inflateReset2(&_stream, -MAX_WBITS);
        _stream.next_in = const_cast<Bytef*>(input.data());
        _stream.avail_in = static_cast<uInt>(input.size());
        continue;
      }
      if (result == Z_STREAM_END) {
        _hasEnded = true;
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        throw InvalidDataError(Format("The body is not valid {} data.", _isGzip ? "gzip" : "deflate"));
      }
      if (!Hand(_piece.size() - _stream.avail_out, take)) return false;
      if (_hasEnded || (_stream.avail_in == 0 && _stream.avail_out > 0)) return true;
    }
  }

  bool HasEnded() const override { return _hasEnded; }

  const bool _isGzip;
  bool _isRaw = false;
  bool _hasEnded = false;
  z_stream _stream{};
};

class Unbrotli final : public ContentDecoder::Stage {
 public:
  Unbrotli() : _state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
    if (!_state) throw std::bad_alloc();
  }
  Unbrotli(const Unbrotli&) = delete;
  Unbrotli& operator=(const Unbrotli&) = delete;
  ~Unbrotli() override { BrotliDecoderDestroyInstance(_state); }

 private:
  // As gzip, what follows the end goes.
  bool Undo(ByteView input, const ContentDecoder::Take& take) override {
    if (_hasEnded) return true;
    std::size_t inputLeft = input.size();
    const auto* next = reinterpret_cast<const std::uint8_t*>(input.data());
    while (true) {
      std::size_t room = _piece.size();
      std::uint8_t* out = _piece.data();
      const BrotliDecoderResult result = BrotliDecoderDecompressStream(_state, &inputLeft, &next, &room, &out, nullptr);
      if (result == BROTLI_DECODER_RESULT_ERROR) throw InvalidDataError("The body is not valid br data.");
      _hasEnded = result == BROTLI_DECODER_RESULT_SUCCESS;
      if (!Hand(_piece.size() - room, take)) return false;
      if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return true;
    }
  }

  bool HasEnded() const override { return _hasEnded; }

  BrotliDecoderState* const _state;
  bool _hasEnded = false;
};

// A body may hold several frames: it is whole where one ends.
class Unzstd final : public ContentDecoder::Stage {
 public:
  Unzstd() : _stream(ZSTD_createDStream()) {
    if (!_stream) throw std::bad_alloc();
    ZSTD_DCtx_setParameter(_stream, ZSTD_d_windowLogMax, ZstdMaxWindowLog);
  }
  Unzstd(const Unzstd&) = delete;
  Unzstd& operator=(const Unzstd&) = delete;
  ~Unzstd() override { ZSTD_freeDStream(_stream); }

 private:
  bool Undo(ByteView input, const ContentDecoder::Take& take) override {
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    while (true) {
      ZSTD_outBuffer out{_piece.data(), _piece.size(), 0};
      const std::size_t result = ZSTD_decompressStream(_stream, &out, &in);
      if (ZSTD_isError(result)) throw InvalidDataError("The body is not valid zstd data.");
      _frameHasEnded = result == 0;
      if (!Hand(out.pos, take)) return false;
      if (in.pos == in.size && out.pos < out.size) return true;
    }
  }

  bool HasEnded() const override { return _frameHasEnded; }

  ZSTD_DStream* const _stream;
  bool _frameHasEnded = false;
};

std::unique_ptr<ContentDecoder::Stage> StageFor(std::string_view encoding) {
  if (encoding == "gzip" || encoding == "x-gzip") return std::make_unique<Inflating>(true);
  if (encoding == "deflate") return std::make_unique<Inflating>(false);
  if (encoding == "br") return std::make_unique<Unbrotli>();
  if (encoding == "zstd") return std::make_unique<Unzstd>();
  throw InvalidDataError(Format("The body is in an encoding that cannot be decoded: {}", encoding));
}

}  // namespace

ContentDecoder::ContentDecoder(std::string_view encodings) {
  for (std::size_t end = 0; !encodings.empty(); encodings.remove_prefix(std::min(end + 1, encodings.size()))) {
    end = std::min(encodings.find(','), encodings.size());
    const std::string encoding = ToLower(Trim(encodings.substr(0, end)));
    if (encoding.empty() || encoding == "identity") continue;
    if (_stages.size() == MaxEncodings) throw InvalidDataError("The body is in too many encodings.");
    _stages.insert(_stages.begin(), StageFor(encoding));
  }
}

ContentDecoder::ContentDecoder(ContentDecoder&&) noexcept = default;
ContentDecoder& ContentDecoder::operator=(ContentDecoder&&) noexcept = default;
ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::Decode(ByteView piece, const Take& take) { return Feed(0, piece, take); }

bool ContentDecoder::IsWhole() const {
  return std::ranges::all_of(_stages, [](const auto& stage) { return stage->IsWhole(); });
}

bool ContentDecoder::Feed(std::size_t stage, ByteView piece, const Take& take) {
  if (stage == _stages.size()) return take(piece);
  return _stages[stage]->Decode(piece, [&](ByteView decoded) { return Feed(stage + 1, decoded, take); });
}

}  // namespace Ovra::Detail
