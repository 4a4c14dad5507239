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
    // Large inputs (and `parallel` set) are compressed on two cores: the
    // first part by zlib ending in a sync flush on a worker thread, the rest
    // by libdeflate on the calling thread, joined into one zlib stream. The
    // split follows the measured speed of each side.
    void compress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
    bool parallel = true;
    // Below this the split loses in the whole frame pipeline on two shared
    // cores (measured at 800x600 and 1024x768 with a 1 MiB threshold: frames
    // 10-15% slower), though it wins when compression runs alone.
    static constexpr std::size_t kParallelMinBytes = std::size_t(4) << 20;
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
    void compressSplit(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
    std::uint8_t* scratch(std::size_t bytes);

    std::unique_ptr<std::uint8_t[]> scratch_; // uninitialised, grows only
    std::size_t scratchSize_ = 0;
    std::unique_ptr<std::uint8_t[]> workerScratch_;
    std::size_t workerScratchSize_ = 0;
    double zlibShare_ = 0.4; // part of the input the zlib worker takes
};

} // namespace screen
