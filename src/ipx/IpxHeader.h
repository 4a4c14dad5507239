#pragma once
// The 30-byte IPX header as Novell defined it, all fields big-endian:
// checksum (0xFFFF: none), length of header and data, transport control
// (hops), packet type, destination network/node/socket, source
// network/node/socket. Pure code: no sockets.
#include "IpxAddress.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace ipx {

constexpr std::size_t kIpxHeaderSize = 30;
constexpr std::uint16_t kNoChecksum = 0xFFFF;

struct IpxHeader {
    std::uint16_t checksum = kNoChecksum;
    std::uint16_t length = kIpxHeaderSize; // header and data
    std::uint8_t transportControl = 0;
    std::uint8_t packetType = 4;
    IpxAddress destination;
    IpxAddress source;
    bool operator==(const IpxHeader&) const = default;
};

// Header (length set from the data) followed by the data. Data longer than
// the 16-bit length allows is not encodable: empty result.
QByteArray encodeIpxPacket(IpxHeader header, const char* data, std::size_t size);

enum class IpxParse { Ok, Short, LengthMismatch, BadChecksum };

// Reads one received datagram. Ok: `header` is filled and the data are
// bytes [kIpxHeaderSize, header.length). Short: fewer than 30 bytes;
// LengthMismatch: the length field is below 30 or differs from the datagram's
// size; BadChecksum: a checksum other than 0xFFFF (nobody sums IPX over Ethernet).
IpxParse decodeIpxPacket(const char* bytes, std::size_t size, IpxHeader& header);

} // namespace ipx
