#include "platform/io/content_decoder.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>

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
  explicit Inflating(bool isGzip) : _isGzip(isGzip), _isKnown(isGzip) {
    if (inflateInit2(&_stream, isGzip ? MAX_WBITS + 32 : MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  Inflating(const Inflating&) = delete;
  Inflating& operator=(const Inflating&) = delete;
  ~Inflating() override { inflateEnd(&_stream); }

 private:
  // The first two bytes tell deflate with zlib's header from deflate without: a lone first byte waits for the second.
  bool Undo(ByteView input, const ContentDecoder::Take& take) override {
    if (_isKnown || input.empty()) return Inflate(input, take);
    if (!_first) {
      _first = input[0];
      input = input.subspan(1);
      if (input.empty()) return true;
    }
    _isKnown = true;
    if (!IsZlibHeader(*_first, input[0])) inflateReset2(&_stream, -MAX_WBITS);
    const std::uint8_t first = *_first;
    return Inflate({&first, 1}, take) && Inflate(input, take);
  }

  static bool IsZlibHeader(std::uint8_t first, std::uint8_t second) {
    return (first & 0x0F) == Z_DEFLATED && first >> 4 <= 7 && (first << 8 | second) % 31 == 0;
  }

  // A gzip body may be a series of members, each a stream of its own; any other stream is the whole body.
  bool Inflate(ByteView input, const ContentDecoder::Take& take) {
    _stream.next_in = const_cast<Bytef*>(input.data());
    _stream.avail_in = static_cast<uInt>(input.size());
    while (_stream.avail_in > 0 || !_hasEnded) {
      if (_hasEnded) {
        if (!_isGzip) throw InvalidDataError("The body goes on after the end of its deflate data.");
        inflateReset(&_stream);
        _hasEnded = false;
      }
      _stream.next_out = _piece.data();
      _stream.avail_out = static_cast<uInt>(_piece.size());
      const int result = inflate(&_stream, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        _hasEnded = true;
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        throw InvalidDataError(Format("The body is not valid {} data.", _isGzip ? "gzip" : "deflate"));
      }
      if (!Hand(_piece.size() - _stream.avail_out, take)) return false;
      if (!_hasEnded && _stream.avail_in == 0 && _stream.avail_out > 0) return true;
    }
    return true;
  }

  bool HasEnded() const override { return _hasEnded; }

  const bool _isGzip;
  bool _isKnown;                       // Whether the stream's kind is known.
  std::optional<std::uint8_t> _first;  // Deflate's first byte, while it came alone.
  bool _hasEnded = false;              // Whether the last stream has ended with no input after it.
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
  bool Undo(ByteView input, const ContentDecoder::Take& take) override {
    if (_hasEnded && !input.empty()) throw InvalidDataError("The body goes on after the end of its br data.");
    std::size_t inputLeft = input.size();
    const auto* next = reinterpret_cast<const std::uint8_t*>(input.data());
    while (true) {
      std::size_t room = _piece.size();
      std::uint8_t* out = _piece.data();
      const BrotliDecoderResult result = BrotliDecoderDecompressStream(_state, &inputLeft, &next, &room, &out, nullptr);
      if (result == BROTLI_DECODER_RESULT_ERROR) throw InvalidDataError("The body is not valid br data.");
      _hasEnded = result == BROTLI_DECODER_RESULT_SUCCESS;
      if (!Hand(_piece.size() - room, take)) return false;
      if (_hasEnded && inputLeft > 0) throw InvalidDataError("The body goes on after the end of its br data.");
      if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return true;
    }
  }

  bool HasEnded() const override { return _hasEnded; }

  BrotliDecoderState* const _state;
  bool _hasEnded = false;
};

// A body may hold several frames: it is whole where one ends. Each begins with its magic number, which is checked here:
// the library would also take frames of its early formats, which no server sends and which it decodes differently
// when they arrive in small pieces.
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
    while (!input.empty()) {
      if (_isAtFrameStart) {
        _frameHasEnded = false;
        const std::size_t taken = std::min(input.size(), _magic.size() - _magicSize);
        std::copy_n(input.begin(), taken, _magic.begin() + static_cast<std::ptrdiff_t>(_magicSize));
        input = input.subspan(taken);
        if ((_magicSize += taken) < _magic.size()) return true;
        if (!IsFrameMagic()) throw InvalidDataError("The body is not valid zstd data.");
        _isAtFrameStart = false;
        _magicSize = 0;
        ByteView magic(_magic);
        if (!DecodeFrame(magic, take)) return false;
      }
      if (!DecodeFrame(input, take)) return false;
    }
    return true;
  }

  // A frame of zstd data, or a skippable one.
  bool IsFrameMagic() const {
    const std::uint32_t magic =
        _magic[0] | _magic[1] << 8 | _magic[2] << 16 | static_cast<std::uint32_t>(_magic[3]) << 24;
    return magic == ZSTD_MAGICNUMBER || (magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
  }

  // Decodes from `input` until it is used up or the frame ends, and drops what it used.
  bool DecodeFrame(ByteView& input, const ContentDecoder::Take& take) {
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    while (true) {
      ZSTD_outBuffer out{_piece.data(), _piece.size(), 0};
      const std::size_t result = ZSTD_decompressStream(_stream, &out, &in);
      if (ZSTD_isError(result)) throw InvalidDataError("The body is not valid zstd data.");
      _frameHasEnded = _isAtFrameStart = result == 0;
      input = input.subspan(in.pos);
      in = {input.data(), input.size(), 0};
      if (!Hand(out.pos, take)) return false;
      if (_frameHasEnded || (input.empty() && out.pos < out.size)) return true;
    }
  }

  bool HasEnded() const override { return _frameHasEnded; }

  ZSTD_DStream* const _stream;
  std::array<std::uint8_t, 4> _magic{};
  std::size_t _magicSize = 0;  // Of the next frame's magic number, while it comes in pieces.
  bool _isAtFrameStart = true;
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
