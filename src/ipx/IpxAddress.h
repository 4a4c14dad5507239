#pragma once
// IPX addresses (network, node, socket) and the text forms of network and
// node numbers: two upper-case hex digits per byte joined by ".".
#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>

namespace ipx {

struct IpxAddress {
    std::array<std::uint8_t, 4> network{};
    std::array<std::uint8_t, 6> node{};
    std::uint16_t socket = 0; // host order; on the wire most significant byte first
    bool operator==(const IpxAddress&) const = default;
};

// Length of an IPX address as the events report it: network, node, socket.
constexpr int kIpxAddressLength = 14;

constexpr std::array<std::uint8_t, 6> kBroadcastNode{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Fills `bytes` (count of them) from text: zeros first, then every run of
// hex digits fills the next byte with its number's low byte; any other
// character ends a run; a run too long to read leaves its byte zero but
// still takes its place; scanning stops when the bytes are full.
void bytesFromText(const QByteArray& text, std::uint8_t* bytes, std::size_t count);
// "01.02.03.00": two upper-case hex digits per byte, joined by ".".
QByteArray textFromBytes(const std::uint8_t* bytes, std::size_t count);

} // namespace ipx
