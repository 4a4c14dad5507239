#pragma once
// A screen picture in one of the capture pixel formats, rows top-down.
// Layout per format (little-endian words, as BMP stores them):
//   32 bits: B, G, R, 0 (the fourth byte is always zero: capture clears it)
//   24 bits: B, G, R
//   16 bits: 5-6-5 (R in the high bits); 15 bits: 1-5-5-5 in a 16-bit word
//   8, 4, 1 bits: indexes into `palette` (0xRRGGBB), leftmost pixel in the high bits
// Each row is `stride` bytes; stride is the BMP row size (a multiple of 4)
// and the bytes past the last pixel of a row are zero, so whole rows compare
// with memcmp. A Picture owns its bytes; copies are deep.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace screen {

// PixelFormatCode: 0 device (treated as 32 bits), 1 one bit, 2 four bits,
// 3 eight bits, 4 fifteen bits, 5 sixteen bits, 6 twenty-four, 7 thirty-two.
int pixelFormatCodeForBits(int bitsPerPixel);
// Bits per pixel of a Picture made in that code (15 for code 4).
int bitsForPixelFormatCode(int code);
// Bytes a pixel occupies in memory (2 for 15 bits); 0 for sub-byte formats.
int bytesPerPixel(int bits);
// Row size in bytes, padded to 4; 0 when width or bits are out of range.
std::size_t rowStride(int width, int bits);

struct Picture {
    int width = 0;
    int height = 0;
    int bits = 32;
    std::size_t stride = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> palette; // 0xRRGGBB, only for 1, 4 and 8 bits

    // Sizes the picture and zero-fills it; the palette gets the default
    // entries (grey ramp for 8 bits, the 16 VGA colours, black/white).
    void reset(int w, int h, int bitsPerPixel);
    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* row(int y) { return data.data() + std::size_t(y) * stride; }
    const std::uint8_t* row(int y) const { return data.data() + std::size_t(y) * stride; }

    // A new picture of the rectangle; the rectangle must lie inside.
    Picture copyRect(int left, int top, int w, int h) const;

    // Pixel access as 0xRRGGBB (palette entry for indexed formats).
    std::uint32_t rgbAt(int x, int y) const;
    // Stores the nearest colour the format can hold.
    void setRgb(int x, int y, std::uint32_t rgb);
};

bool operator==(const Picture& a, const Picture& b);

} // namespace screen
