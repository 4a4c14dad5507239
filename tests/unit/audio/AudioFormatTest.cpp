// The pure pieces under the pipes: checksum, format record, chunk sizes,
// volume, the silence gate and 8/16-bit samples.
#include "audio/PacketCrc32.h"
#include "audio/PcmSamples.h"
#include "audio/PipeFormat.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace audio;

TEST(PacketCrc32, KnownValuesAndFolds) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    const uint8_t ff[] = {0xFF};
    struct Case {
        const uint8_t* data;
        size_t size;
        uint32_t crc;
        uint16_t f16;
        uint8_t f8;
    } cases[] = {
        {abc, 3, 0xCADBBE3D, 0x74E6, 0x92},
        {ff, 1, 0x00FFFF55, 0xFFAA, 0x55},
        {nullptr, 0, 0xFFFFFFFF, 0x0000, 0x00},
    };
    for (const Case& c : cases) {
        const uint32_t crc = PacketCrc32(c.data, c.size);
        EXPECT_EQ(crc, c.crc);
        EXPECT_EQ(Crc16Fold(crc), c.f16);
        EXPECT_EQ(Crc8Fold(crc), c.f8);
    }
    // Entry 0 of the table is used whenever (crc ^ byte) has a zero low byte.
    const uint8_t zero[] = {0xFF};
    EXPECT_NE(PacketCrc32(zero, 1), 0x00FFFFFFu);
}

TEST(PipeFormat, TwentyLittleEndianBytesAndBadRecords) {
    const PipeFormat f{TagGsm610, {22050, 8, 1}};
    const auto b = f.toBytes();
    const uint8_t want[20] = {49, 0, 0, 0, 0x22, 0x56, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(b.data(), want, 20));
    EXPECT_EQ(PipeFormat::parse(b.data(), b.size()), f);

    struct Bad {
        uint32_t rate, bits, channels;
    } bad[] = {{0, 8, 1},     {999, 8, 1},      {0xFFFFFFFF, 16, 2},
               {22050, 0, 1}, {22050, 24, 1},   {22050, 0xFFFFFFFF, 1},
               {22050, 8, 0}, {22050, 8, 1000}, {22050, 8, 0xFFFFFFFF}};
    for (const Bad& x : bad) {
        const auto r = PipeFormat{1, {x.rate, x.bits, x.channels}}.toBytes();
        EXPECT_FALSE(PipeFormat::parse(r.data(), r.size())) << x.rate << " " << x.bits << " " << x.channels;
    }
    EXPECT_FALSE(PipeFormat::parse(b.data(), 15));
}

TEST(ChunkSizing, FortyMillisecondChunks) {
    struct Case {
        DeviceFormat f;
        bool own;
        size_t bytes;
    } cases[] = {
        {DeviceFormat::fromPcm({22050, 8, 1}), true, 882},
        {DeviceFormat::fromPcm({11025, 8, 1}), true, 441},
        {DeviceFormat::fromPcm({44100, 16, 2}), true, 7056},
        // 11111 B/s: no factor 5, so 11115; 25 does not divide it, and only 5
        // divides both it and 1000: five chunks a second of 2223 bytes.
        {DeviceFormat::fromPcm({11111, 8, 1}), true, 2223},
        // The same format on the far side of a codec is not adjusted.
        {DeviceFormat::fromPcm({11111, 8, 1}), false, 444},
        // GSM at 22050 Hz: 4479 B/s, 65-byte blocks: three blocks.
        {{TagGsm610, {22050, 0, 1}, 4479, 65}, false, 195},
        // Zero fields fall back to 8 bits, 1 channel, 1000 Hz, 512-byte blocks.
        {{TagPcm, {0, 0, 0}, 0, 0}, true, 512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chunkBytes(c.f, c.own), c.bytes) << c.f.pcm.rate;
}

TEST(Volume, EightAndSixteenBitScale) {
    std::vector<uint8_t> flat(882, 0x80);
    EXPECT_EQ(channelVolumes(flat.data(), flat.size(), {22050, 8, 1}), std::vector<uint32_t>{0});
    std::vector<uint8_t> alt(882);
    for (size_t i = 0; i < alt.size(); ++i)
        alt[i] = i % 2 ? 0xFF : 0x00;
    EXPECT_EQ(channelVolumes(alt.data(), alt.size(), {22050, 8, 1}), std::vector<uint32_t>{32640});
    // 16-bit stereo: left at 1000, right silent, measured apart.
    std::vector<uint8_t> st(16);
    for (int f = 0; f < 4; ++f) {
        const int16_t l = f % 2 ? -1000 : 1000;
        st[size_t(4 * f)] = uint8_t(l & 0xFF), st[size_t(4 * f + 1)] = uint8_t(uint16_t(l) >> 8);
    }
    EXPECT_EQ(channelVolumes(st.data(), st.size(), {44100, 16, 2}), (std::vector<uint32_t>{1000, 0}));
}

TEST(SilenceGate, OneQuietChunkAfterSoundThenNothingUntilLoud) {
    SilenceGate g;
    const std::vector<uint32_t> loud{300}, quiet{299};
    // (volume, expected delivery) at 40 ms steps, threshold 300, minActiveTime 0.
    const std::pair<std::vector<uint32_t>, bool> steps[] = {
        {loud, true}, {quiet, true}, {quiet, false}, {quiet, false},
        {loud, true}, {quiet, true}, {quiet, false},
    };
    uint64_t now = 1000;
    for (const auto& [v, want] : steps) {
        EXPECT_EQ(g.pass(v, 300, 0, now), want) << now;
        now += 40;
    }
    // Threshold 0: every chunk passes and the state starts afresh.
    EXPECT_TRUE(g.pass(quiet, 0, 0, now));
    EXPECT_TRUE(g.pass(quiet, 300, 0, now + 40));
    // minActiveTime keeps quiet chunks flowing for that long after the first.
    SilenceGate h;
    EXPECT_TRUE(h.pass(quiet, 300, 100, 40));
    EXPECT_TRUE(h.pass(quiet, 300, 100, 80));
    EXPECT_TRUE(h.pass(quiet, 300, 100, 140));
    EXPECT_FALSE(h.pass(quiet, 300, 100, 180));
}

TEST(PcmSamples, WidenThenNarrowIsExactAndNarrowRounds) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);
    std::vector<int16_t> wide(256);
    widen8to16(all.data(), 256, wide.data());
    EXPECT_EQ(wide[0], -32768);
    EXPECT_EQ(wide[128], 0);
    EXPECT_EQ(wide[255], 32512);
    std::vector<uint8_t> back(256);
    narrow16to8(wide.data(), 256, back.data());
    EXPECT_EQ(back, all);
    const int16_t edge[] = {127, 128, -129, 32767, -32768};
    uint8_t out[5];
    narrow16to8(edge, 5, out);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[1], 129);
    EXPECT_EQ(out[2], 127);
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[4], 0);
}
