/*
 * Computes the packet checksum byte by byte through a 256-entry table built at compile time;
 * callers fold the 32-bit result down to 16 or 8 bits.
 */
#include "PacketCrc32.h"

#include <array>

namespace audio {

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    t[0] = 0x000000AAu;
    return t;
}

constexpr std::array<uint32_t, 256> table = makeTable();

} // namespace

uint32_t PacketCrc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
    return crc;
}

} // namespace audio
