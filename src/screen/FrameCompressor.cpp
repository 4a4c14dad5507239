/*
 * Compresses frame images into zlib-format streams and inflates them with a caller-set output
 * limit, using one libdeflate compressor and decompressor pair owned by the object. The
 * out-parameter compress reuses a grow-only scratch buffer. When parallel is set, the input is at
 * least kParallelMinBytes and there are two or more cores, it goes to compressSplit instead.
 * compressSplit deflates the head with zlib on a worker thread and the rest with libdeflate, then
 * joins them into one zlib stream. If the split fails, it clears parallel and falls back to the
 * single-threaded path.
 */
#include "FrameCompressor.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace screen {

FrameCompressor::FrameCompressor()
    : compressor_(libdeflate_alloc_compressor(1)), decompressor_(libdeflate_alloc_decompressor()) {
    // Either allocation can fail on its own, and the destructor does not run when a constructor
    // throws, so both are freed here.
    if (!compressor_ || !decompressor_) {
        libdeflate_free_compressor(compressor_);
        libdeflate_free_decompressor(decompressor_);
        throw std::bad_alloc();
    }
}

FrameCompressor::~FrameCompressor() {
    libdeflate_free_compressor(compressor_);
    libdeflate_free_decompressor(decompressor_);
}

std::vector<std::uint8_t> FrameCompressor::compress(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor_, size));
    const std::size_t n = libdeflate_zlib_compress(compressor_, data, size, out.data(), out.size());
    out.resize(n); // the bound guarantees n > 0
    return out;
}

std::uint8_t* FrameCompressor::scratch(std::size_t bytes) {
    // Contents are not kept across a reallocation; scratchSize_ is the capacity, which callers
    // pass as the output room.
    if (bytes > scratchSize_) {
        scratch_.reset(new std::uint8_t[bytes]);
        scratchSize_ = bytes;
    }
    return scratch_.get();
}

void FrameCompressor::compress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    if (parallel && size >= kParallelMinBytes && std::thread::hardware_concurrency() >= 2)
        return compressSplit(data, size, out);
    std::uint8_t* buffer = scratch(libdeflate_zlib_compress_bound(compressor_, size));
    const std::size_t n = libdeflate_zlib_compress(compressor_, data, size, buffer, scratchSize_);
    out.assign(buffer, buffer + n);
}

void FrameCompressor::compressSplit(const std::uint8_t* data, std::size_t size,
                                    std::vector<std::uint8_t>& out) {
    using Clock = std::chrono::steady_clock;
    // Example: size 10 MiB with zlibShare_ 0.4 gives a 4 MiB head, kept between 1.25 MiB and 5 MiB
    // so each side gets at least an eighth of the input.
    const std::size_t first =
        std::clamp<std::size_t>(std::size_t(double(size) * zlibShare_), size / 8, size / 2);
    const std::size_t rest = size - first;
    // The 64 bytes beyond compressBound leave room for the bytes the sync flush appends.
    const std::size_t workerBound = compressBound(uLong(first)) + 64;
    if (workerBound > workerScratchSize_) {
        workerScratch_.reset(new std::uint8_t[workerBound]);
        workerScratchSize_ = workerBound;
    }
    std::size_t firstBytes = 0;
    // 1 is Adler-32's starting value; these locals are written by the worker and read only after
    // join().
    std::uint32_t firstAdler = 1;
    double firstSeconds = 0;
    bool firstOk = false;
    std::thread worker([&] {
        const auto start = Clock::now();
        z_stream zs{};
        // Raw deflate at level 1, ended by a sync flush: byte-aligned and not
        // final, so the other part's blocks can follow directly.
        if (deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
        zs.next_in = const_cast<Bytef*>(data);
        zs.avail_in = uInt(first);
        zs.next_out = workerScratch_.get();
        zs.avail_out = uInt(workerScratchSize_);
        // All input must be consumed and some output room left, since avail_out reaching 0 means
        // the flush may not have finished.
        firstOk = deflate(&zs, Z_SYNC_FLUSH) == Z_OK && zs.avail_in == 0 && zs.avail_out > 0;
        firstBytes = zs.total_out;
        deflateEnd(&zs);
        firstAdler = libdeflate_adler32(1, data, first);
        firstSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    });
    const auto start = Clock::now();
    // libdeflate writes a complete raw deflate with a final block, so this part ends the stream;
    // it returns 0 when the output does not fit.
    std::uint8_t* buffer = scratch(libdeflate_deflate_compress_bound(compressor_, rest) + 2);
    const std::size_t restBytes =
        libdeflate_deflate_compress(compressor_, data + first, rest, buffer, scratchSize_);
    const std::uint32_t restAdler = libdeflate_adler32(1, data + first, rest);
    const double restSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    worker.join();
    if (!firstOk || restBytes == 0) {
        parallel = false;
        return compress(data, size, out);
    }
    // Move the split towards the side that finished first.
    if (firstSeconds > 0 && restSeconds > 0) {
        const double zlibRate = double(first) / firstSeconds, deflateRate = double(rest) / restSeconds;
        // Smoothed update. Example: share 0.4 with rates 100 and 300 bytes/s gives 0.7*0.4 +
        // 0.3*0.25 = 0.355.
        zlibShare_ = 0.7 * zlibShare_ + 0.3 * (zlibRate / (zlibRate + deflateRate));
    }
    // The checksum of the whole input is derived from both parts, given the second part's length.
    const std::uint32_t adler = std::uint32_t(adler32_combine(firstAdler, restAdler, z_off_t(rest)));
    // RFC 1950 layout: 2-byte header, the worker's sync-flushed blocks, libdeflate's final blocks,
    // then a big-endian Adler-32.
    out.resize(2 + firstBytes + restBytes + 4);
    out[0] = 0x78, out[1] = 0x01; // deflate, 32 KiB window, fastest level
    std::memcpy(out.data() + 2, workerScratch_.get(), firstBytes);
    std::memcpy(out.data() + 2 + firstBytes, buffer, restBytes);
    std::uint8_t* tail = out.data() + 2 + firstBytes + restBytes;
    tail[0] = std::uint8_t(adler >> 24), tail[1] = std::uint8_t(adler >> 16),
    tail[2] = std::uint8_t(adler >> 8), tail[3] = std::uint8_t(adler);
}

std::vector<std::uint8_t> FrameCompressor::compressWithZlib(const std::uint8_t* data, std::size_t size) {
    uLongf n = compressBound(uLong(size));
    std::vector<std::uint8_t> out(n);
    // Every failure of compress2 is reported as bad_alloc.
    if (compress2(out.data(), &n, data, uLong(size), 1) != Z_OK) throw std::bad_alloc();
    out.resize(n);
    return out;
}

FrameCompressor::InflateStatus FrameCompressor::inflate(const std::uint8_t* data, std::size_t size,
                                                        std::size_t limit, std::vector<std::uint8_t>& out) {
    // The buffer is the limit: libdeflate never writes past it and reports
    // a stream that needs more instead of growing anything.
    out.resize(limit);
    std::size_t produced = 0;
    // This call also checks the stream's Adler-32; any failure other than insufficient space is
    // reported as Corrupt.
    const auto r = libdeflate_zlib_decompress(decompressor_, data, size, out.data(), limit, &produced);
    if (r != LIBDEFLATE_SUCCESS) {
        out.clear();
        out.shrink_to_fit();
        return r == LIBDEFLATE_INSUFFICIENT_SPACE ? InflateStatus::TooLarge : InflateStatus::Corrupt;
    }
    out.resize(produced);
    return InflateStatus::Ok;
}

std::size_t FrameCompressor::inflatePrefix(const std::uint8_t* data, std::size_t size, std::uint8_t* out,
                                           std::size_t want) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return 0;
    zs.next_in = const_cast<Bytef*>(data);
    // avail_in is a uInt, so larger inputs are cut to 2^31-1 bytes.
    zs.avail_in = uInt(size > 0x7fffffff ? 0x7fffffff : size);
    zs.next_out = out;
    zs.avail_out = uInt(want);
    ::inflate(&zs, Z_SYNC_FLUSH);
    const std::size_t produced = want - zs.avail_out;
    inflateEnd(&zs);
    return produced;
}

} // namespace screen
