#pragma once
// The intercom's stream protocol on UDP 17851: every datagram is an 8-byte
// header (command, Crc16Fold of the whole message payload, message sequence,
// chunk index with bit 7 on the last chunk, payload bytes in this chunk) and
// that chunk's payload. A message is cut into chunks of at most 7992 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

namespace StreamCommand {
constexpr uint8_t Hello = 1, Bye = 2, Refused = 3, Format = 16, FormatAlt = 17, Audio = 32, AudioAlt = 33,
                  TextData = 34, UserData = 35;
inline bool isFormat(uint8_t c) {
    return c == Format || c == FormatAlt;
}
inline bool isAudio(uint8_t c) {
    return c == Audio || c == AudioAlt;
}
} // namespace StreamCommand

namespace StreamPacket {

constexpr size_t HeaderSize = 8;
constexpr size_t MaxDatagram = 8000;
constexpr size_t MaxChunks = 128;
constexpr size_t MaxMessage = 65535;

// The datagrams of one message, in order. maxDatagram: the platform's
// largest datagram (capped at 8000). A message too long for 128 chunks or
// for the 16-bit length receivers keep gives no datagrams.
std::vector<std::vector<uint8_t>> chunks(uint8_t command, uint16_t sequence, const uint8_t* payload,
                                         size_t size, size_t maxDatagram = MaxDatagram);

struct Message {
    uint8_t command = 0;
    std::vector<uint8_t> payload;
};

// Reassembles the messages of one peer. Each datagram is taken whole: a chunk
// whose length runs past the datagram is dropped, never joined with the next
// datagram. Bounded: at most 128 chunks of one message are held.
class Reassembler {
public:
    // Feeds one datagram; complete messages are appended to out.
    void feed(const uint8_t* data, size_t size, std::vector<Message>& out);

    uint64_t outOfSequence = 0, duplicates = 0, checksumFailures = 0, truncated = 0, oversize = 0;
    uint16_t expected = 1;

private:
    void clearTable();
    std::array<std::vector<uint8_t>, MaxChunks> table_; // header + payload
    std::array<bool, MaxChunks> filled_{};
    size_t stored_ = 0;
    size_t lastIndex_ = 0;
    bool lastSeen_ = false;
};

} // namespace StreamPacket

} // namespace audio
