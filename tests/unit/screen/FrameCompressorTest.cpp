/*
 * Checks FrameCompressor against zlib itself. Every compressed output, with and without the
 * parallel option, must be one zlib stream that both uncompress and the class's own inflate turn
 * back into the exact input. inflate must return TooLarge when the output would pass the given
 * limit, and Corrupt for truncated or checksum-damaged input. Inputs range from an indexed-colour
 * BMP to random noise, zeros and a small buffer.
 */
#include "screen/FrameCompressor.h"
#include "ScreenTestSupport.h"
#include "screen/BmpWriter.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace screen;

namespace {

// Inflates with zlib itself, the way every receiver does.
std::vector<std::uint8_t> zlibInflate(const std::vector<std::uint8_t>& z, std::size_t expected) {
    // The 16 spare bytes let a slightly oversized result show up as a size mismatch. Any zlib
    // error returns empty, which then fails the comparison.
    std::vector<std::uint8_t> out(expected + 16);
    uLongf n = uLongf(out.size());
    if (uncompress(out.data(), &n, z.data(), uLong(z.size())) != Z_OK) return {};
    out.resize(n);
    return out;
}

} // namespace

TEST(FrameCompressor, EveryOutputIsOneZlibStreamThatInflatesByteExact) {
    std::mt19937 rng(41);
    std::vector<std::uint8_t> desktop;
    writeBmp(fx::randomPicture(700, 400, 8, rng), desktop); // indexed: compressible but varied
    // Random bytes that deflate cannot shrink, large and of an uneven length.
    std::vector<std::uint8_t> noise(5 * 1024 * 1024 + 7);
    for (auto& b : noise)
        b = std::uint8_t(rng());
    const std::vector<std::uint8_t> zeros(6 * 1024 * 1024, 0);
    const std::vector<std::uint8_t> small(1000, 'a');
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>* data;
    } cases[] = {{"picture", &desktop}, {"noise", &noise}, {"zeros", &zeros}, {"small", &small}};
    for (bool parallel : {false, true}) {
        FrameCompressor c;
        c.parallel = parallel;
        // Several rounds: the two-core split moves between them.
        for (int round = 0; round < 3; ++round)
            for (const auto& k : cases) {
                SCOPED_TRACE(std::string(k.what) + (parallel ? " parallel" : " single") + " round " +
                             std::to_string(round));
                std::vector<std::uint8_t> z;
                c.compress(k.data->data(), k.data->size(), z);
                ASSERT_GE(z.size(), 6u);
                EXPECT_EQ((z[0] << 8 | z[1]) % 31, 0); // valid zlib header check bits
                EXPECT_EQ(z[0] & 0x0F, 8);             // deflate
                EXPECT_EQ(zlibInflate(z, k.data->size()), *k.data);
                std::vector<std::uint8_t> back;
                ASSERT_EQ(c.inflate(z.data(), z.size(), k.data->size(), back),
                          FrameCompressor::InflateStatus::Ok);
                EXPECT_EQ(back, *k.data);
                EXPECT_EQ(c.parallel, parallel); // the two-core path did not fall back
            }
    }
}

TEST(FrameCompressor, InflateStopsAtTheLimitAndOnDamage) {
    const std::vector<std::uint8_t> data(100000, 'q');
    FrameCompressor c;
    // This overload returns the stream instead of filling a caller's vector.
    const auto z = c.compress(data.data(), data.size());
    std::vector<std::uint8_t> out;
    // A limit one byte under the true size gives TooLarge and leaves out empty. Dropping the last
    // three bytes or flipping a bit of the trailing checksum gives Corrupt.
    EXPECT_EQ(c.inflate(z.data(), z.size(), data.size() - 1, out), FrameCompressor::InflateStatus::TooLarge);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(c.inflate(z.data(), z.size() - 3, data.size(), out), FrameCompressor::InflateStatus::Corrupt);
    auto bad = z;
    bad[bad.size() - 1] ^= 1; // checksum
    EXPECT_EQ(c.inflate(bad.data(), bad.size(), data.size(), out), FrameCompressor::InflateStatus::Corrupt);
    // After the failed calls, the same object must still inflate the intact stream exactly.
    EXPECT_EQ(c.inflate(z.data(), z.size(), data.size(), out), FrameCompressor::InflateStatus::Ok);
    EXPECT_EQ(out, data);
}
