#include "screen/PixelRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace screen;

namespace {

// Run lengths around the wide-word steps (16 and 64 bytes) and their tails.
constexpr std::size_t kLengths[] = {0, 1, 3, 4, 5, 15, 16, 17, 31, 33, 64, 65, 130};

// A run starting `offset` bytes into its buffer, so the loads are unaligned too.
std::vector<std::uint8_t> randomRun(std::size_t pixels, std::size_t offset, std::mt19937& rng) {
    std::vector<std::uint8_t> run(offset + pixels * 4 + 8);
    for (auto& b : run)
        b = std::uint8_t(rng());
    return run;
}

} // namespace

TEST(PixelRows, OnlyAColourByteMakesRunsDiffer) {
    std::mt19937 rng(5);
    for (const std::size_t pixels : kLengths) {
        for (const std::size_t offset : {0u, 1u, 3u}) {
            SCOPED_TRACE("pixels " + std::to_string(pixels) + " offset " + std::to_string(offset));
            auto a = randomRun(pixels, offset, rng);
            auto b = a;
            const std::uint8_t* pa = a.data() + offset;
            std::uint8_t* pb = b.data() + offset;
            EXPECT_FALSE(colourDiffers32(pa, pb, pixels));
            // Garbage in every fourth byte alone never counts.
            for (std::size_t i = 3; i < pixels * 4; i += 4)
                pb[i] = std::uint8_t(pa[i] ^ (1 + rng() % 255));
            EXPECT_FALSE(colourDiffers32(pa, pb, pixels));
            // One changed byte anywhere: it counts exactly when it is a colour byte.
            for (std::size_t i = 0; i < pixels * 4; ++i) {
                const std::uint8_t was = pb[i];
                pb[i] ^= std::uint8_t(1u << (i % 8));
                ASSERT_EQ(colourDiffers32(pa, pb, pixels), i % 4 != 3) << "byte " << i;
                pb[i] = was;
            }
            // Bytes past the run are not looked at.
            if (b.size() > offset + pixels * 4) b[offset + pixels * 4] ^= 0xFF;
            EXPECT_FALSE(colourDiffers32(pa, pb, pixels));
        }
    }
}

TEST(PixelRows, CopyClearsTheFourthBytesAndStopsAtTheEnd) {
    std::mt19937 rng(9);
    for (const std::size_t pixels : kLengths) {
        for (const std::size_t offset : {0u, 2u}) {
            SCOPED_TRACE("pixels " + std::to_string(pixels) + " offset " + std::to_string(offset));
            const auto src = randomRun(pixels, offset, rng);
            std::vector<std::uint8_t> dst(offset + pixels * 4 + 8, 0xEE);
            copyColour32(dst.data() + offset, src.data() + offset, pixels);
            for (std::size_t i = 0; i < dst.size(); ++i) {
                const bool inside = i >= offset && i < offset + pixels * 4;
                const std::uint8_t want = !inside ? 0xEE : (i - offset) % 4 == 3 ? 0 : src[i];
                ASSERT_EQ(dst[i], want) << "byte " << i;
            }
        }
    }
}
