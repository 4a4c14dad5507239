#pragma once
// The checksum of both IP audio protocols: a reflected CRC-32 (0xEDB88320,
// start 0xFFFFFFFF, no final inversion) whose table entry 0 is 0xAA. Student
// machines compute the same function, so the odd entry must stay.
#include <cstddef>
#include <cstdint>

namespace audio {

uint32_t PacketCrc32(const uint8_t* data, size_t size);
inline uint16_t Crc16Fold(uint32_t c) {
    return uint16_t((c & 0xFFFF) ^ (c >> 16));
}
inline uint8_t Crc8Fold(uint32_t c) {
    return uint8_t(c ^ (c >> 8) ^ (c >> 16) ^ (c >> 24));
}

} // namespace audio
