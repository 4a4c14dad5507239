/*
 * Writes and reads the 30-byte IPX header with big-endian 16-bit fields. Encoding builds the
 * header and payload in one buffer; decoding only checks the datagram and fills the header,
 * leaving the payload where it lies.
 */
#include "IpxHeader.h"

#include <cstring>

namespace ipx {

namespace {
// High byte first: 1054 (0x041E) is written as 0x04, 0x1E.
void put16(char* at, std::uint16_t v) {
    at[0] = char(v >> 8);
    at[1] = char(v & 0xFF);
}
std::uint16_t get16(const char* at) {
    return std::uint16_t((std::uint8_t(at[0]) << 8) | std::uint8_t(at[1]));
}
// Twelve bytes: 4 of network, 6 of node, then the socket big-endian.
void putAddress(char* at, const IpxAddress& a) {
    std::memcpy(at, a.network.data(), 4);
    std::memcpy(at + 4, a.node.data(), 6);
    put16(at + 10, a.socket);
}
IpxAddress getAddress(const char* at) {
    IpxAddress a;
    std::memcpy(a.network.data(), at, 4);
    std::memcpy(a.node.data(), at + 4, 6);
    a.socket = get16(at + 10);
    return a;
}
} // namespace

QByteArray encodeIpxPacket(IpxHeader header, const char* data, std::size_t size) {
    // The length field counts header and data, so data above 65505 bytes cannot fit and gives an
    // empty array, which callers take as not encodable.
    if (size > 0xFFFF - kIpxHeaderSize) return {};
    header.length = std::uint16_t(kIpxHeaderSize + size);
    QByteArray out(qsizetype(header.length), '\0');
    char* p = out.data();
    put16(p, header.checksum);
    put16(p + 2, header.length);
    p[4] = char(header.transportControl);
    p[5] = char(header.packetType);
    putAddress(p + 6, header.destination);
    putAddress(p + 18, header.source);
    if (size) std::memcpy(p + kIpxHeaderSize, data, size);
    return out;
}

IpxParse decodeIpxPacket(const char* bytes, std::size_t size, IpxHeader& header) {
    if (size < kIpxHeaderSize) return IpxParse::Short;
    const std::uint16_t length = get16(bytes + 2);
    // The match must be exact: a 1054-byte datagram needs a length field of 1054, so padded or cut
    // datagrams are refused.
    if (length < kIpxHeaderSize || length != size) return IpxParse::LengthMismatch;
    const std::uint16_t checksum = get16(bytes);
    if (checksum != kNoChecksum) return IpxParse::BadChecksum;
    header.checksum = checksum;
    header.length = length;
    header.transportControl = std::uint8_t(bytes[4]);
    header.packetType = std::uint8_t(bytes[5]);
    header.destination = getAddress(bytes + 6);
    header.source = getAddress(bytes + 18);
    return IpxParse::Ok;
}

} // namespace ipx
