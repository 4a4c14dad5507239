/*
 * Packs and unpacks the 20-byte format record, checks that a PCM side is plausible, and sizes 40
 * ms chunks from a device format.
 */
#include "PipeFormat.h"

#include <algorithm>

namespace audio {

namespace {

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

std::array<uint8_t, PipeFormat::Size> PipeFormat::toBytes() const {
    // The array is value-initialised, so the fifth word stays zero; parse reads only the first 16
    // bytes.
    std::array<uint8_t, Size> b{};
    putU32(&b[0], tag);
    putU32(&b[4], pcm.rate);
    putU32(&b[8], pcm.bits);
    putU32(&b[12], pcm.channels);
    return b;
}

bool PipeFormat::plausible(const PcmSpec& p) {
    return p.rate >= 1000 && p.rate <= 192000 && (p.bits == 8 || p.bits == 16) && p.channels >= 1 &&
           p.channels <= 8;
}

std::optional<PipeFormat> PipeFormat::parse(const uint8_t* data, size_t size) {
    if (size < 16) return std::nullopt;
    PipeFormat f;
    f.tag = getU32(data);
    f.pcm = {getU32(data + 4), getU32(data + 8), getU32(data + 12)};
    if (!plausible(f.pcm)) return std::nullopt;
    return f;
}

size_t chunkBytes(const DeviceFormat& f, bool ownPcmSide) {
    uint64_t bytesPerSec;
    if (f.tag != TagPcm && f.avgBytesPerSec != 0)
        bytesPerSec = f.avgBytesPerSec;
    else
        bytesPerSec = uint64_t(std::max<uint32_t>(f.pcm.bits, 8)) * std::max<uint32_t>(f.pcm.channels, 1) *
                      std::max<uint32_t>(f.pcm.rate, 1000) / 8;
    uint64_t perSec = ChunkRate;
    // When the byte rate does not divide into 25 chunks, it is rounded up to a multiple of 5, and
    // the chunk count is lowered until it divides both that rate and 1000. For example, 8-bit mono
    // at 1001 Hz becomes 1005 bytes/s in 5 chunks of 201 bytes, while 16-bit stereo at 44100 Hz
    // divides as it is, into chunks of 7056 bytes.
    if (ownPcmSide && f.tag == TagPcm && bytesPerSec % perSec != 0) {
        if (bytesPerSec % 5 != 0) bytesPerSec += 5 - bytesPerSec % 5;
        while (perSec > 5 && (bytesPerSec % perSec != 0 || 1000 % perSec != 0))
            --perSec;
    }
    // When the block size is unknown, the chunk is rounded up to a multiple of 512 bytes.
    const uint64_t align = f.blockAlign ? f.blockAlign : 512;
    const uint64_t raw = bytesPerSec / perSec;
    return size_t((raw + align - 1) / align * align);
}

} // namespace audio
