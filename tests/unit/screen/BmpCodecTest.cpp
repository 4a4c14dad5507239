/*
 * Checks the screen BMP writer and reader against each other and against the standard BMP layout.
 * Every capture bit depth must round-trip through writeBmp and readBmp. The band and rectangle
 * writers must give the same bytes as writing a copied-out sub-picture. A hand-built bit-fields
 * file checks channel masks, and damaged headers must make readBmp return a null image. The
 * little-endian helpers read and patch header fields at their BMP offsets, so each damage case can
 * corrupt one field. Fixed-seed generators make every failure repeat.
 */
#include "ScreenTestSupport.h"
#include "screen/BmpReader.h"
#include "screen/BmpWriter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace screen;

namespace {

// Reads a little-endian 32-bit field at byte offset at. The top byte is widened to uint32 before
// its shift so that a byte of 0x80 or more does not shift into the sign bit of an int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// Writes v as four little-endian bytes over existing bytes. The vector must already be at least at
// + 4 long, because indexing does not grow it.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

std::vector<std::uint8_t> bmpOf(const Picture& p) {
    std::vector<std::uint8_t> out;
    writeBmp(p, out);
    return out;
}

} // namespace

TEST(BmpCodec, EveryCaptureFormatRoundTripsWithPaddedBottomUpRows) {
    std::mt19937 rng(7);
    // The widths are chosen so that rows of the narrower depths end short of a four-byte boundary
    // and need padding.
    for (int bits : {1, 4, 8, 15, 16, 24, 32}) {
        for (int width : {1, 3, 5, 17, 33}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " width " + std::to_string(width));
            const Picture p = fx::randomPicture(width, 4, bits, rng);
            const auto file = bmpOf(p);
            ASSERT_EQ(file.size(), bmpFileSize(p));
            EXPECT_EQ(le32(file, 2), file.size());
            // Row length in bytes, rounded up to whole 32-bit words, with 15-bit pixels stored in
            // 16 bits. For example, 24 bits at width 5 gives (120 + 31) / 32 = 4 words, so 16
            // bytes, of which 15 hold pixels.
            const std::size_t stride = ((std::size_t(width) * (bits == 15 ? 16 : bits) + 31) / 32) * 4;
            // The pixel data starts at the offset stored at byte 10 and must fill the rest of the
            // file exactly: four rows of stride bytes and nothing after.
            EXPECT_EQ(le32(file, 10) + stride * 4, file.size());
            // Bottom-up: the file's first row is the picture's last.
            EXPECT_EQ(0, std::memcmp(file.data() + le32(file, 10), p.row(3), stride));
            const QImage image = readBmp(file.data(), file.size());
            ASSERT_FALSE(image.isNull());
            ASSERT_EQ(image.size(), QSize(width, 4));
            // Only the low 24 bits are compared, so the alpha byte in QImage's pixel value does
            // not matter, and rgbAt must give the same 0xRRGGBB order.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, p.rgbAt(x, y)) << x << "," << y;
        }
    }
}

TEST(BmpCodec, ABandOfRowsIsTheFileOfThoseRowsCopiedOut) {
    std::mt19937 rng(11);
    struct Band {
        int top, rows;
    };
    for (int bits : {1, 8, 15, 16, 24, 32}) {
        const Picture p = fx::randomPicture(13, 9, bits, rng);
        // The bands cover the whole picture, the first and last single rows and interior runs.
        for (const Band band : {Band{0, 9}, Band{0, 1}, Band{8, 1}, Band{3, 4}, Band{1, 8}}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " top " + std::to_string(band.top) + " rows " +
                         std::to_string(band.rows));
            // Appends after what is already there, like writeBmp.
            std::vector<std::uint8_t> got{0xAB};
            writeBmpRows(p, band.top, band.rows, got);
            std::vector<std::uint8_t> want{0xAB};
            writeBmp(p.copyRect(0, band.top, p.width, band.rows), want);
            EXPECT_EQ(got, want);
        }
    }
}

TEST(BmpCodec, ARectangleIsTheFileOfThatRectangleCopiedOut) {
    std::mt19937 rng(13);
    struct Rect {
        int left, top, w, h;
    };
    for (int bits : {1, 4, 8, 15, 16, 24, 32}) {
        const Picture p = fx::randomPicture(13, 9, bits, rng);
        // Odd widths leave row padding that must come out zero.
        for (const Rect r : {Rect{0, 0, 13, 9}, Rect{0, 0, 1, 1}, Rect{12, 8, 1, 1}, Rect{3, 2, 5, 4},
                             Rect{1, 0, 12, 9}, Rect{0, 4, 7, 1}, Rect{5, 1, 3, 8}}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " rect " + std::to_string(r.left) + "," +
                         std::to_string(r.top) + " " + std::to_string(r.w) + "x" + std::to_string(r.h));
            // Garbage in the buffer must not survive in padding.
            std::vector<std::uint8_t> got(bmpRectFileSize(p, r.w, r.h), 0xEE);
            // This writes through a raw pointer instead of appending, so it relies on the buffer
            // being exactly bmpRectFileSize bytes. Left edges of 1, 3 and 5 fall inside a byte for
            // 1-bit and 4-bit pixels.
            writeBmpRect(p, r.left, r.top, r.w, r.h, got.data());
            EXPECT_EQ(got, bmpOf(p.copyRect(r.left, r.top, r.w, r.h)));
        }
    }
}

TEST(BmpCodec, ReadsBitFieldsThirtyTwoBitsWithOtherChannelOrder) {
    // 2x1, masks R=0xFF, G=0xFF00, B=0xFF0000 (RGBX in memory).
    std::vector<std::uint8_t> file(14 + 40 + 12 + 8, 0);
    file[0] = 'B', file[1] = 'M';
    put32(file, 2, std::uint32_t(file.size()));
    put32(file, 10, 66);
    put32(file, 14, 40);
    put32(file, 18, 2);
    put32(file, 22, 1);
    // Standard fields: planes at 26, bit count at 28, and compression at 30, where 3 selects bit
    // fields. The three masks then follow the 40-byte info header at 54.
    file[26] = 1, file[28] = 32, file[30] = 3;
    put32(file, 54, 0xFF), put32(file, 58, 0xFF00), put32(file, 62, 0xFF0000);
    put32(file, 66, 0x00332211); // R=0x11 G=0x22 B=0x33
    put32(file, 70, 0x00FFFFFF);
    const QImage image = readBmp(file.data(), file.size());
    ASSERT_FALSE(image.isNull());
    // With the red mask on the low byte, the stored value 0x00332211 gives red 0x11, so the image
    // reads 0x112233.
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(BmpCodec, RefusesHostileHeadersWithoutReadingPastTheEnd) {
    std::mt19937 rng(3);
    const Picture p8 = fx::randomPicture(6, 5, 8, rng);
    const Picture p32 = fx::randomPicture(6, 5, 32, rng);
    struct Case {
        const char* what;
        const Picture* picture;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    } cases[] = {
        {"negative width", &p32, [](auto& b) { put32(b, 18, std::uint32_t(-6)); }},
        {"negative height", &p32, [](auto& b) { put32(b, 22, std::uint32_t(-5)); }},
        {"zero width", &p32, [](auto& b) { put32(b, 18, 0); }},
        {"zero height", &p32, [](auto& b) { put32(b, 22, 0); }},
        {"giant width", &p32, [](auto& b) { put32(b, 18, 0x7FFFFFFF); }},
        {"giant height", &p32, [](auto& b) { put32(b, 22, 100000); }},
        {"offset past the end", &p32, [](auto& b) { put32(b, 10, std::uint32_t(b.size() + 10)); }},
        {"offset inside the headers", &p32, [](auto& b) { put32(b, 10, 20); }},
        {"huge offset", &p32, [](auto& b) { put32(b, 10, 0xFFFFFFF0u); }},
        {"short pixel array", &p32, [](auto& b) { b.pop_back(); }},
        {"too many colours", &p8, [](auto& b) { put32(b, 46, 256 + 1); }},
        {"colour table past the offset", &p8, [](auto& b) { put32(b, 10, 14 + 40 + 100); }},
        {"colour table past the end", &p8, [](auto& b) { b.resize(14 + 40 + 100); }},
        {"unknown bit count", &p32, [](auto& b) { b[28] = 2; }},
        {"run-length compression", &p8, [](auto& b) { b[30] = 1; }},
        {"bad magic", &p32, [](auto& b) { b[0] = 'X'; }},
        {"short info header", &p32, [](auto& b) { put32(b, 14, 12); }},
        {"headers only", &p32, [](auto& b) { b.resize(30); }},
    };
    // Each case first checks that the undamaged file reads, so a null result afterwards comes from
    // the one damaged field.
    for (const auto& c : cases) {
        auto file = bmpOf(*c.picture);
        ASSERT_FALSE(readBmp(file.data(), file.size()).isNull()) << c.what;
        c.damage(file);
        // A copy of exactly the damaged size lets ASan see any overread.
        std::vector<std::uint8_t> exact(file);
        EXPECT_TRUE(readBmp(exact.data(), exact.size()).isNull()) << c.what;
    }
}

TEST(BmpCodec, ExtentNeedsOnlyTheHeadersAndHonoursTheLimits) {
    std::mt19937 rng(5);
    const Picture p = fx::randomPicture(40, 30, 24, rng);
    const auto file = bmpOf(p);
    // bmpExtent must work out the total file length from the first kBmpHeadBytes alone, while 20
    // bytes are too few for it.
    const auto extent = bmpExtent(file.data(), kBmpHeadBytes);
    ASSERT_TRUE(extent.has_value());
    EXPECT_EQ(*extent, file.size());
    EXPECT_FALSE(bmpExtent(file.data(), 20).has_value());
    // A limit one pixel below the picture's width or height makes both bmpExtent and readBmp
    // refuse the file.
    EXPECT_FALSE(bmpExtent(file.data(), file.size(), BmpLimits{39, 30}).has_value());
    EXPECT_TRUE(readBmp(file.data(), file.size(), BmpLimits{40, 29}).isNull());
}
