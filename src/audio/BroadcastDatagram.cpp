/*
 * Builds and reads the two broadcast datagrams. buildFormat and buildData write header fields into
 * a reused buffer and seal it with a folded checksum in byte 0. parse checks that checksum first,
 * then reads the type from the top two bits of byte 1: 00 is a format datagram and 01 is a data
 * datagram.
 */
#include "BroadcastDatagram.h"

#include "PacketCrc32.h"

#include <cstring>

namespace audio::BroadcastDatagram {

namespace {

// Byte 0 lies inside the checked range, so it must be zero while the checksum is computed; parse
// zeroes it the same way on a copy.
void seal(std::vector<uint8_t>& buf, size_t length) {
    buf[0] = 0;
    buf[0] = Crc8Fold(PacketCrc32(buf.data(), length));
}

} // namespace

size_t buildFormat(std::vector<uint8_t>& buf, bool changed, uint8_t generation, const BroadcastFormat& f) {
    if (buf.size() < FormatSize) buf.resize(FormatSize);
    buf[1] = uint8_t((changed ? 0x20 : 0) | (generation & 3));
    buf[2] = uint8_t(f.tag), buf[3] = uint8_t(f.tag >> 8);
    buf[4] = uint8_t(f.rate), buf[5] = uint8_t(f.rate >> 8);
    buf[6] = f.bits, buf[7] = f.channels;
    seal(buf, FormatSize);
    return FormatSize;
}

size_t buildData(std::vector<uint8_t>& buf, const uint8_t* payload, size_t size, uint8_t sequence,
                 uint8_t generation) {
    if (size == 0 || size > MaxPayload) return 0;
    const size_t length = DataOverhead + size;
    if (buf.size() < length) buf.resize(length);
    // The length is split into its 6 high bits, beside the type bits 01, and its 8 low bits in
    // byte 2. For example, L = 300 (0x12C) gives bytes 0x41 and 0x2C.
    buf[1] = uint8_t(0x40 | ((size >> 8) & 0x3F));
    buf[2] = uint8_t(size);
    // The sequence takes the high nibble and the generation takes bits 2..3; the low two bits,
    // which parse reads as stream, stay 0.
    buf[3] = uint8_t((sequence & 15) << 4 | (generation & 3) << 2);
    std::memcpy(buf.data() + 4, payload, size);
    seal(buf, length);
    return length;
}

std::optional<Parsed> parse(const uint8_t* data, size_t size) {
    if (size < 4) return std::nullopt;
    std::vector<uint8_t> copy(data, data + size);
    copy[0] = 0;
    if (Crc8Fold(PacketCrc32(copy.data(), size)) != data[0]) return std::nullopt;
    Parsed p;
    const uint8_t type = data[1] >> 6;
    if (type == 0) {
        if (size != FormatSize) return std::nullopt;
        p.kind = Parsed::Kind::Format;
        p.changed = (data[1] & 0x20) != 0;
        p.generation = data[1] & 3;
        p.format.tag = uint16_t(data[2] | data[3] << 8);
        p.format.rate = uint16_t(data[4] | data[5] << 8);
        p.format.bits = data[6];
        p.format.channels = data[7];
        return p;
    }
    if (type != 1) return std::nullopt;
    const size_t length = size_t(data[1] & 0x3F) << 8 | data[2];
    if (length == 0 || DataOverhead + length != size) return std::nullopt;
    p.kind = Parsed::Kind::Data;
    p.sequence = data[3] >> 4;
    p.generation = (data[3] >> 2) & 3;
    p.stream = data[3] & 3;
    p.payload = data + 4;
    p.payloadSize = length;
    return p;
}

} // namespace audio::BroadcastDatagram
