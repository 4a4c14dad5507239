// The two audio wire formats without sockets: stream chunks and their
// reassembly, broadcast datagrams and their checks.
#include "audio/StreamPacket.h"
#include "audio/BroadcastDatagram.h"
#include "audio/PacketCrc32.h"

#include <gtest/gtest.h>
#include <numeric>

using namespace audio;
using StreamPacket::Message;
using StreamPacket::Reassembler;

namespace {

std::vector<uint8_t> bytes(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + seed);
    return v;
}

} // namespace

TEST(StreamPacket, ChunkBoundaries) {
    struct Case {
        size_t size;
        std::vector<size_t> chunkPayloads;
        std::vector<uint8_t> indexBytes;
    } cases[] = {
        {0, {0}, {0x80}},
        {1, {1}, {0x80}},
        {7992, {7992}, {0x80}},
        {7993, {7992, 1}, {0x00, 0x81}},
        {65535, {7992, 7992, 7992, 7992, 7992, 7992, 7992, 7992, 1599}, {0, 1, 2, 3, 4, 5, 6, 7, 0x88}},
    };
    for (const Case& c : cases) {
        const auto p = bytes(c.size);
        const auto d = StreamPacket::chunks(StreamCommand::Audio, 0x1234, p.data(), p.size());
        ASSERT_EQ(d.size(), c.chunkPayloads.size()) << c.size;
        const uint16_t crc = Crc16Fold(PacketCrc32(p.data(), p.size()));
        for (size_t i = 0; i < d.size(); ++i) {
            EXPECT_EQ(d[i].size(), 8 + c.chunkPayloads[i]);
            EXPECT_EQ(d[i][0], StreamCommand::Audio);
            EXPECT_EQ(d[i][1] | d[i][2] << 8, crc);
            EXPECT_EQ(d[i][3] | d[i][4] << 8, 0x1234);
            EXPECT_EQ(d[i][5], c.indexBytes[i]);
            EXPECT_EQ(size_t(d[i][6] | d[i][7] << 8), c.chunkPayloads[i]);
        }
    }
    // An empty message: checksum 0x0000 and index 0x80; Refused as the server sends it.
    const auto empty = StreamPacket::chunks(StreamCommand::Refused, 1, nullptr, 0);
    EXPECT_EQ(empty[0], (std::vector<uint8_t>{3, 0, 0, 1, 0, 0x80, 0, 0}));
    // Too long for the 16-bit length a receiver keeps: nothing goes out.
    const auto big = bytes(65536);
    EXPECT_TRUE(StreamPacket::chunks(StreamCommand::Audio, 1, big.data(), big.size()).empty());
    // A smaller platform datagram makes smaller chunks.
    const auto p = bytes(100);
    EXPECT_EQ(StreamPacket::chunks(StreamCommand::Audio, 1, p.data(), p.size(), 58).size(), 2u);
}

TEST(StreamPacket, ReassemblyInAnyOrderAndItsFaults) {
    const auto p = bytes(20000);
    auto d = StreamPacket::chunks(StreamCommand::Audio, 1, p.data(), p.size());
    ASSERT_EQ(d.size(), 3u);

    { // Out of order, with a duplicate: one message, one duplicate counted.
        Reassembler r;
        std::vector<Message> out;
        for (int i : {2, 0, 0, 1})
            r.feed(d[size_t(i)].data(), d[size_t(i)].size(), out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].payload, p);
        EXPECT_EQ(r.duplicates, 1u);
        EXPECT_EQ(r.expected, 2);
    }
    { // Every datagram of a message in one read also works, as does a following message.
        Reassembler r;
        std::vector<Message> out;
        std::vector<uint8_t> all;
        for (auto& x : d)
            all.insert(all.end(), x.begin(), x.end());
        const auto next = StreamPacket::chunks(StreamCommand::Hello, 2, nullptr, 0);
        all.insert(all.end(), next[0].begin(), next[0].end());
        r.feed(all.data(), all.size(), out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[1].command, StreamCommand::Hello);
    }
    { // A payload byte changed: a checksum failure, nothing delivered.
        Reassembler r;
        std::vector<Message> out;
        auto bad = d;
        bad[1][100] ^= 1;
        for (auto& x : bad)
            r.feed(x.data(), x.size(), out);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(r.checksumFailures, 1u);
        EXPECT_EQ(r.expected, 2);
    }
    { // A chunk of the next message mid-way drops the partial one.
        Reassembler r;
        std::vector<Message> out;
        const auto other = StreamPacket::chunks(StreamCommand::Audio, 5, p.data(), 10);
        r.feed(d[0].data(), d[0].size(), out);
        r.feed(other[0].data(), other[0].size(), out);
        r.feed(d[1].data(), d[1].size(), out);
        r.feed(d[2].data(), d[2].size(), out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].payload.size(), 10u);
        EXPECT_EQ(r.outOfSequence, 2u);
    }
    { // A chunk whose length runs past its datagram is dropped, and not glued to the next datagram.
        Reassembler r;
        std::vector<Message> out;
        auto cut = d[0];
        cut.resize(100);
        r.feed(cut.data(), cut.size(), out);
        for (auto& x : d)
            r.feed(x.data(), x.size(), out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].payload, p);
        EXPECT_EQ(r.truncated, 1u);
    }
    { // 128 chunks claiming more than 65535 bytes together are not joined into a cut-down message.
        Reassembler r;
        std::vector<Message> out;
        const auto part = bytes(7992);
        for (int i = 0; i < 9; ++i) {
            auto c = StreamPacket::chunks(StreamCommand::Audio, 1, part.data(), part.size())[0];
            c[5] = uint8_t(i | (i == 8 ? 0x80 : 0));
            r.feed(c.data(), c.size(), out);
        }
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(r.oversize, 1u);
    }
    { // Short garbage and headers alone change nothing.
        Reassembler r;
        std::vector<Message> out;
        const uint8_t junk[] = {1, 2, 3};
        r.feed(junk, 3, out);
        EXPECT_TRUE(out.empty());
    }
}

TEST(BroadcastDatagram, LayoutAndChecks) {
    std::vector<uint8_t> buf;
    const BroadcastFormat f{1, 22050, 8, 1};
    ASSERT_EQ(BroadcastDatagram::buildFormat(buf, true, 3, f), 20u);
    EXPECT_EQ(buf[1], 0x23);
    EXPECT_EQ(buf[2] | buf[3] << 8, 1);
    EXPECT_EQ(buf[4] | buf[5] << 8, 22050);
    EXPECT_EQ(buf[6], 8);
    EXPECT_EQ(buf[7], 1);
    auto pf = BroadcastDatagram::parse(buf.data(), 20);
    ASSERT_TRUE(pf);
    EXPECT_EQ(pf->format, f);
    EXPECT_TRUE(pf->changed);
    EXPECT_EQ(pf->generation, 3);

    const auto payload = bytes(882);
    const size_t n = BroadcastDatagram::buildData(buf, payload.data(), payload.size(), 1, 3);
    ASSERT_EQ(n, 900u);
    EXPECT_EQ(buf[1], 0x43);
    EXPECT_EQ(buf[2], 0x72);
    EXPECT_EQ(buf[3], 0x1C);
    auto pd = BroadcastDatagram::parse(buf.data(), n);
    ASSERT_TRUE(pd);
    EXPECT_EQ(std::vector<uint8_t>(pd->payload, pd->payload + pd->payloadSize), payload);

    // The checksum covers the filler: a changed filler byte, a changed
    // checksum, a cut datagram or an out-of-range length are all refused.
    for (size_t at : {size_t(0), size_t(5), n - 1}) {
        auto bad = std::vector<uint8_t>(buf.begin(), buf.begin() + std::ptrdiff_t(n));
        bad[at] ^= 0x10;
        EXPECT_FALSE(BroadcastDatagram::parse(bad.data(), n)) << at;
    }
    EXPECT_FALSE(BroadcastDatagram::parse(buf.data(), n - 1));
    EXPECT_FALSE(BroadcastDatagram::parse(buf.data(), 3));
    EXPECT_EQ(BroadcastDatagram::buildData(buf, payload.data(), 0, 1, 3), 0u);
    const auto big = bytes(16384);
    EXPECT_EQ(BroadcastDatagram::buildData(buf, big.data(), big.size(), 1, 3), 0u);
    EXPECT_EQ(BroadcastDatagram::buildData(buf, big.data(), 16383, 1, 3), 16401u);
}
