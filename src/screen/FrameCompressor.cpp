#include "FrameCompressor.h"

#include <libdeflate.h>
#include <zlib.h>

#include <new>

namespace screen {

FrameCompressor::FrameCompressor()
    : compressor_(libdeflate_alloc_compressor(1)), decompressor_(libdeflate_alloc_decompressor()) {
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

void FrameCompressor::compress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, size);
    if (bound > scratchSize_) {
        scratch_.reset(new std::uint8_t[bound]);
        scratchSize_ = bound;
    }
    const std::size_t n = libdeflate_zlib_compress(compressor_, data, size, scratch_.get(), scratchSize_);
    out.assign(scratch_.get(), scratch_.get() + n);
}

std::vector<std::uint8_t> FrameCompressor::compressWithZlib(const std::uint8_t* data, std::size_t size) {
    uLongf n = compressBound(uLong(size));
    std::vector<std::uint8_t> out(n);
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
    zs.avail_in = uInt(size > 0x7fffffff ? 0x7fffffff : size);
    zs.next_out = out;
    zs.avail_out = uInt(want);
    ::inflate(&zs, Z_SYNC_FLUSH);
    const std::size_t produced = want - zs.avail_out;
    inflateEnd(&zs);
    return produced;
}

} // namespace screen
