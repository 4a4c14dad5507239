#pragma once
// The datagrams of the one-way voice broadcast on UDP 17831: a format
// datagram (20 bytes) or a data datagram (18 + L bytes, 1 <= L <= 16383),
// each led by a one-byte checksum over the whole datagram with that byte 0.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace audio {

struct BroadcastFormat {
    uint16_t tag = 1;
    uint16_t rate = 44100; // low 16 bits of the rate
    uint8_t bits = 16;
    uint8_t channels = 2;
    bool operator==(const BroadcastFormat&) const = default;
};

namespace BroadcastDatagram {

constexpr size_t FormatSize = 20;
constexpr size_t DataOverhead = 18;
constexpr size_t MaxPayload = 16383;

// Writes a datagram into buf (grown, never shrunk: bytes not written keep
// what the last datagram left there) and returns its length, 0 if L is out of range.
size_t buildFormat(std::vector<uint8_t>& buf, bool changed, uint8_t generation, const BroadcastFormat& f);
size_t buildData(std::vector<uint8_t>& buf, const uint8_t* payload, size_t size, uint8_t sequence,
                 uint8_t generation);

// What a receiver reads from one datagram.
struct Parsed {
    enum class Kind { Format, Data } kind = Kind::Data;
    bool changed = false;
    uint8_t generation = 0;
    uint8_t sequence = 0; // data
    uint8_t stream = 0;   // data
    BroadcastFormat format;
    const uint8_t* payload = nullptr; // into the datagram
    size_t payloadSize = 0;
};
// Nothing for a wrong checksum, a short datagram, an unknown type or a
// length that does not fit the datagram.
std::optional<Parsed> parse(const uint8_t* data, size_t size);

} // namespace BroadcastDatagram

} // namespace audio
