// GSM 6.10 in its WAVE form through the codec: block sizes, the tone's
// frequency and level, and a waveform match that a dropped, doubled or
// swapped block would break.
#include "ToneTools.h"
#include "audio/WaveCodec.h"

#include <gtest/gtest.h>

using namespace audio;

namespace {

std::vector<uint8_t> runCodec(WaveCodec& c, const std::vector<uint8_t>& in, size_t chunk) {
    std::vector<uint8_t> out, carry;
    bool start = true;
    for (size_t at = 0; at < in.size(); at += chunk) {
        carry.insert(carry.end(), in.begin() + std::ptrdiff_t(at),
                     in.begin() + std::ptrdiff_t(std::min(in.size(), at + chunk)));
        const size_t used = c.convert(carry.data(), carry.size(), start, out);
        start = false;
        carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(used));
    }
    return out;
}

} // namespace

TEST(WaveCodec, PcmPassesBytesUnchanged) {
    auto enc = makeWaveCodec(TagPcm, true, {22050, 8, 1});
    ASSERT_TRUE(enc);
    const auto in = tone::sine8(1000, 22050, 22050, 100);
    EXPECT_EQ(runCodec(*enc, in, 882), in);
    EXPECT_EQ(enc->destination().pcm, (PcmSpec{22050, 8, 1}));
}

TEST(WaveCodec, NoCodecForUnknownTagsOrStereoGsm) {
    EXPECT_FALSE(makeWaveCodec(99, true, {22050, 8, 1}));
    EXPECT_FALSE(makeWaveCodec(TagGsm610, true, {22050, 8, 2}));
    EXPECT_FALSE(makeWaveCodec(TagPcm, true, {0, 8, 1}));
}

TEST(WaveCodec, GsmRoundTripKeepsToneAndWaveform) {
    const double rate = 22050;
    const size_t n = 320 * 69; // about one second
    const auto in = tone::sine8(1000, rate, n, 80);
    auto enc = makeWaveCodec(TagGsm610, true, {22050, 8, 1});
    auto dec = makeWaveCodec(TagGsm610, false, {22050, 8, 1});
    ASSERT_TRUE(enc && dec);
    const auto gsm = runCodec(*enc, in, 882);
    ASSERT_EQ(gsm.size(), n / 320 * 65);
    const auto pcm = runCodec(*dec, gsm, 195);
    ASSERT_EQ(pcm.size(), n);

    // Skip the codec's first blocks while its predictor settles.
    const size_t from = 640;
    const auto x = tone::centred8(in.data() + from, n - from);
    const auto y = tone::centred8(pcm.data() + from, n - from);
    const double p1k = tone::power(y, 1000, rate);
    for (double other : {250.0, 500.0, 2000.0, 3000.0, 5000.0})
        EXPECT_GT(p1k, 100 * tone::power(y, other, rate)) << other;
    const double levelDb = 20 * std::log10(tone::rms(y) / tone::rms(x));
    EXPECT_LT(std::abs(levelDb), 3.0);
    const double snr = tone::snrDb(x, y);
    EXPECT_GT(snr, 10.0);

    // The same measure on a stream with one block doubled falls apart.
    auto doubled = gsm;
    doubled.insert(doubled.begin() + 65 * 20, gsm.begin() + 65 * 19, gsm.begin() + 65 * 20);
    auto dec2 = makeWaveCodec(TagGsm610, false, {22050, 8, 1});
    const auto pcm2 = runCodec(*dec2, doubled, 195);
    const auto y2 = tone::centred8(pcm2.data() + 320 * 21, n - 320 * 21);
    const auto x2 = tone::centred8(in.data() + 320 * 21, n - 320 * 21);
    EXPECT_LT(tone::snrDb(x2, y2), snr - 10);
}
