// The voice broadcast on the wire: format datagrams and their generations,
// data datagrams and the cutting of long writes. Sends to 255.255.255.255,
// so it runs only in a namespace whose one interface is lo (in-netns.sh).
#include "NetTestSupport.h"
#include "audio/BroadcastDatagram.h"
#include "audio/TIPBroadcastSender.h"

#include <gtest/gtest.h>
#include <string>

using namespace audio;
using Parsed = BroadcastDatagram::Parsed;

namespace {

// Receives the sender's datagrams on a UDP socket; port 0 lets the system pick a free one.
struct Listener {
    UdpSocket socket;
    std::vector<std::vector<uint8_t>> raw;
    explicit Listener(uint16_t port = 0) { socket.open(port, false, 65536, 1 << 20); }
    // Waits up to waitMs for the first datagram and then 50 ms for each next one, stopping when
    // receive returns a negative value. Every datagram must parse.
    std::vector<Parsed> take(int waitMs = 300) {
        std::vector<uint8_t> buf(65536);
        // raw is cleared so its indexes match the datagrams returned by this call.
        raw.clear();
        int wait = waitMs;
        for (;;) {
            const long n = socket.receive(buf.data(), buf.size(), nullptr, wait);
            if (n < 0) break;
            raw.emplace_back(buf.begin(), buf.begin() + n);
            wait = 50;
        }
        std::vector<Parsed> out;
        for (auto& d : raw) {
            auto p = BroadcastDatagram::parse(d.data(), d.size());
            EXPECT_TRUE(p) << "corrupt datagram of " << d.size() << " bytes";
            if (p) out.push_back(*p);
        }
        return out;
    }
};

struct Sender {
    TIPBroadcastSender sender;
    // The sender aims at the listener's port with 22050 Hz, 8-bit mono PCM and is switched on,
    // ready to write.
    explicit Sender(uint16_t port) {
        sender.setPort(std::to_string(port));
        sender.applyFormat({TagPcm, {22050, 8, 1}}, false);
        sender.setActive(true);
    }
};

} // namespace

class BroadcastSender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!nettest::privateNamespace()) GTEST_SKIP() << "broadcasts only inside a private namespace";
    }
};

TEST_F(BroadcastSender, FormatBeforeTheFirstAndEverySeventeenthData) {
    Listener l;
    Sender s(l.socket.localPort());
    ASSERT_TRUE(s.sender.active());
    std::vector<uint8_t> chunk(882, 0x80);
    // Eighteen writes yield 20 datagrams: a format, 17 data datagrams, a second format, then the
    // eighteenth data datagram.
    for (int i = 0; i < 18; ++i)
        s.sender.write(chunk.data(), chunk.size());
    const auto got = l.take();
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(got[0].kind, Parsed::Kind::Format);
    EXPECT_EQ(l.raw[0][1], 0x23);
    EXPECT_EQ(got[0].format, (BroadcastFormat{1, 22050, 8, 1}));
    // The 882-byte chunk travels in a 900-byte datagram, so 18 bytes surround the payload.
    EXPECT_EQ(l.raw[1].size(), 900u);
    EXPECT_EQ(l.raw[1][3], 0x1C);
    for (int i = 1; i <= 17; ++i) {
        EXPECT_EQ(got[size_t(i)].kind, Parsed::Kind::Data);
        // Data sequence numbers count from 1 and wrap at 16.
        EXPECT_EQ(got[size_t(i)].sequence, i & 15);
    }
    EXPECT_EQ(got[18].kind, Parsed::Kind::Format);
    // The repeated format differs from the first in byte 1 of the datagram.
    EXPECT_EQ(l.raw[18][1], 0x03);
    EXPECT_EQ(got[19].sequence, 18 & 15);
}

TEST_F(BroadcastSender, LongWriteGoesInPiecesAndEmptyWritesNothing) {
    Listener l;
    Sender s(l.socket.localPort());
    std::vector<uint8_t> data(20000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 13);
    s.sender.write(data.data(), 0);
    s.sender.write(data.data(), data.size());
    const auto got = l.take();
    ASSERT_EQ(got.size(), 3u);
    // The 20000 bytes are cut into 16128 and 3872 (20000 − 16128), after a single format datagram.
    // The empty write added nothing.
    ASSERT_EQ(got[1].payloadSize, 16128u);
    ASSERT_EQ(got[2].payloadSize, 3872u);
    std::vector<uint8_t> joined(got[1].payload, got[1].payload + 16128);
    joined.insert(joined.end(), got[2].payload, got[2].payload + 3872);
    // Joining the payloads gives back the input, so no byte is lost or reordered.
    EXPECT_EQ(joined, data);
}

TEST_F(BroadcastSender, GenerationStepsOnEveryAnnouncedChange) {
    Listener l;
    Sender s(l.socket.localPort());
    const uint8_t one = 0x80;
    std::vector<int> generations;
    // Each round sends 17 one-byte writes and collects exactly one format datagram. Rounds after
    // the first change the rate first.
    for (int change = 0; change < 7; ++change) {
        if (change > 0) s.sender.applyFormat({TagPcm, {22050u + uint32_t(change), 8, 1}}, false);
        for (int i = 0; i < 17; ++i)
            s.sender.write(&one, 1);
        for (const Parsed& p : l.take())
            if (p.kind == Parsed::Kind::Format) {
                EXPECT_TRUE(p.changed);
                generations.push_back(p.generation);
            }
    }
    EXPECT_EQ(generations, (std::vector<int>{3, 2, 1, 0, 3, 3, 2}));
    // An unchanged format leaves the flag clear and the generation as it was.
    s.sender.applyFormat({TagPcm, {22056, 8, 1}}, false);
    for (int i = 0; i < 17; ++i)
        s.sender.write(&one, 1);
    const auto got = l.take();
    ASSERT_EQ(got[0].kind, Parsed::Kind::Format);
    EXPECT_FALSE(got[0].changed);
    EXPECT_EQ(got[0].generation, 2);
}

TEST_F(BroadcastSender, UnreadablePortFallsBackTo17830) {
    Listener l(17830);
    ASSERT_TRUE(l.socket.isOpen());
    TIPBroadcastSender s;
    // "17831x" is not a whole number, so the sender uses port 17830. Even without applyFormat, one
    // write yields a format datagram and a data datagram.
    s.setPort("17831x");
    s.setActive(true);
    const uint8_t one = 1;
    s.write(&one, 1);
    EXPECT_EQ(l.take().size(), 2u);
}
