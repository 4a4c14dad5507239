/*
 * Splits a message into numbered datagrams and puts them back together. Each datagram carries the
 * command, a folded checksum of the whole payload, the message sequence, its chunk index (with
 * 0x80 set on the last) and its own payload length. The reassembler collects chunks of the
 * expected sequence into slots. It emits a message once the last chunk has arrived, every slot
 * before it is filled and the checksum matches.
 */
#include "StreamPacket.h"

#include "PacketCrc32.h"

#include <algorithm>
#include <cstring>

namespace audio::StreamPacket {

std::vector<std::vector<uint8_t>> chunks(uint8_t command, uint16_t sequence, const uint8_t* payload,
                                         size_t size, size_t maxDatagram) {
    std::vector<std::vector<uint8_t>> out;
    const size_t limit = std::min({MaxDatagram, maxDatagram, size + HeaderSize});
    const size_t chunkMax = limit > HeaderSize ? limit - HeaderSize : 0;
    // Nothing is produced for a message that is too long or would need more than MaxChunks
    // datagrams. An empty payload still gives one header-only datagram, marked last.
    if (size > MaxMessage || (size > 0 && (chunkMax == 0 || (size + chunkMax - 1) / chunkMax > MaxChunks)))
        return out;
    const uint16_t crc = Crc16Fold(PacketCrc32(payload, size));
    size_t at = 0;
    for (size_t n = 0;; ++n) {
        const size_t remaining = size - at;
        const size_t f = std::min(remaining, chunkMax);
        std::vector<uint8_t> d(HeaderSize + f);
        d[0] = command;
        d[1] = uint8_t(crc), d[2] = uint8_t(crc >> 8);
        d[3] = uint8_t(sequence), d[4] = uint8_t(sequence >> 8);
        d[5] = uint8_t(n | (f >= remaining ? 0x80 : 0));
        d[6] = uint8_t(f), d[7] = uint8_t(f >> 8);
        if (f) std::memcpy(d.data() + HeaderSize, payload + at, f);
        out.push_back(std::move(d));
        at += f;
        if (at >= size) break;
    }
    return out;
}

void Reassembler::clearTable() {
    for (size_t i = 0; i < MaxChunks; ++i)
        if (filled_[i]) table_[i].clear(), filled_[i] = false;
    stored_ = 0;
    lastIndex_ = 0;
    lastSeen_ = false;
}

void Reassembler::feed(const uint8_t* data, size_t size, std::vector<Message>& out) {
    size_t at = 0;
    // One buffer may hold several datagrams back to back; each is stepped over using its own
    // length field.
    while (size - at >= HeaderSize) {
        const uint8_t* h = data + at;
        const size_t n = size_t(h[6]) | size_t(h[7]) << 8;
        if (HeaderSize + n > size - at) {
            ++truncated;
            return;
        }
        const uint16_t seq = uint16_t(h[3] | h[4] << 8);
        // A new sequence drops any partial message of the old one.
        if (seq != expected) {
            ++outOfSequence;
            clearTable();
            expected = seq;
        }
        const size_t slot = h[5] & 0x7F;
        if (filled_[slot]) {
            ++duplicates;
        } else {
            table_[slot].assign(h, h + HeaderSize + n);
            filled_[slot] = true;
            ++stored_;
            if (h[5] & 0x80) lastIndex_ = slot, lastSeen_ = true;
            // stored_ can also count slots past the last index, so the loop below still checks
            // every slot up to the last one for a gap.
            if (lastSeen_ && stored_ == lastIndex_ + 1) {
                Message m;
                m.command = h[0];
                bool gap = false, tooLong = false;
                for (size_t i = 0; i <= lastIndex_; ++i) {
                    if (!filled_[i]) {
                        gap = true;
                        break;
                    }
                    if (m.payload.size() + table_[i].size() - HeaderSize > MaxMessage) {
                        tooLong = true;
                        break;
                    }
                    m.payload.insert(m.payload.end(), table_[i].begin() + HeaderSize, table_[i].end());
                }
                if (tooLong) {
                    ++oversize;
                } else if (!gap) {
                    const std::vector<uint8_t>& last = table_[lastIndex_];
                    const uint16_t want = uint16_t(last[1] | last[2] << 8);
                    if (Crc16Fold(PacketCrc32(m.payload.data(), m.payload.size())) == want)
                        out.push_back(std::move(m));
                    else
                        ++checksumFailures;
                }
                // Whether the message was delivered or discarded, the expected sequence moves on,
                // so late chunks of this message count as out of sequence.
                clearTable();
                ++expected;
            }
        }
        at += HeaderSize + n;
    }
}

} // namespace audio::StreamPacket
