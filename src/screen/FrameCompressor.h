#pragma once
// zlib-format (RFC 1950) compression of frame images at level 1, and an
// inflate whose output can never outgrow a limit the caller sets.
// Not thread-safe per object; use one per thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace screen {

class FrameCompressor {
public:
    FrameCompressor();
    ~FrameCompressor();
    FrameCompressor(const FrameCompressor&) = delete;
    FrameCompressor& operator=(const FrameCompressor&) = delete;

    // One zlib stream of `data` at level 1 (libdeflate; any zlib inflates it).
    std::vector<std::uint8_t> compress(const std::uint8_t* data, std::size_t size);
    // The same into `out` (resized to the stream), reusing a scratch buffer
    // kept by this object, so a steady frame rate allocates nothing new.
    void compress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
    // The same with zlib's own deflate, kept as the reference the benchmark
    // measures against.
    static std::vector<std::uint8_t> compressWithZlib(const std::uint8_t* data, std::size_t size);

    enum class InflateStatus { Ok, Corrupt, TooLarge };
    // Inflates one whole zlib stream into `out`, writing at most `limit`
    // bytes: a stream that would produce more is TooLarge, a truncated or
    // damaged one Corrupt. `out` is sized to the result (empty on failure).
    InflateStatus inflate(const std::uint8_t* data, std::size_t size, std::size_t limit,
                          std::vector<std::uint8_t>& out);
    // Inflates at most `want` bytes of the stream's start (for peeking at
    // headers); returns how many were produced.
    static std::size_t inflatePrefix(const std::uint8_t* data, std::size_t size, std::uint8_t* out,
                                     std::size_t want);

private:
    libdeflate_compressor* compressor_;
    libdeflate_decompressor* decompressor_;
    std::unique_ptr<std::uint8_t[]> scratch_; // uninitialised, grows only
    std::size_t scratchSize_ = 0;
};

} // namespace screen
