#include "Picture.h"

#include <cstring>
#include <limits>

namespace screen {

int pixelFormatCodeForBits(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 15:
        return 4;
    case 16:
        return 5;
    case 24:
        return 6;
    case 32:
        return 7;
    default:
        return 0;
    }
}

int bitsForPixelFormatCode(int code) {
    static const int kBits[] = {32, 1, 4, 8, 15, 16, 24, 32};
    return code >= 0 && code <= 7 ? kBits[code] : 32;
}

int bytesPerPixel(int bits) {
    switch (bits) {
    case 15:
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    case 8:
        return 1;
    default:
        return 0;
    }
}

std::size_t rowStride(int width, int bits) {
    if (width <= 0 || width > (1 << 24)) return 0;
    const int storage = bits == 15 ? 16 : bits;
    if (storage != 1 && storage != 4 && storage != 8 && storage != 16 && storage != 24 && storage != 32)
        return 0;
    return ((std::size_t(width) * storage + 31) / 32) * 4;
}

void Picture::reset(int w, int h, int bitsPerPixel) {
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    bits = bitsPerPixel;
    stride = width ? rowStride(width, bits) : 0;
    data.assign(stride * std::size_t(height), 0);
    palette.clear();
    if (bits == 8) {
        for (std::uint32_t i = 0; i < 256; ++i)
            palette.push_back(i << 16 | i << 8 | i);
    } else if (bits == 4) {
        static const std::uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                               0x008080, 0xc0c0c0, 0x808080, 0xff0000, 0x00ff00, 0xffff00,
                                               0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
        palette.assign(kVga, kVga + 16);
    } else if (bits == 1) {
        palette = {0x000000, 0xffffff};
    }
}

Picture Picture::copyRect(int left, int top, int w, int h) const {
    Picture out;
    out.reset(w, h, bits);
    out.palette = palette;
    const int bpp = bytesPerPixel(bits);
    for (int y = 0; y < h; ++y) {
        if (bpp) {
            std::memcpy(out.row(y), row(top + y) + std::size_t(left) * bpp, std::size_t(w) * bpp);
        } else {
            for (int x = 0; x < w; ++x) {
                // Sub-byte formats: move index by index.
                const int srcBit = (left + x) * bits, dstBit = x * bits;
                const int mask = (1 << bits) - 1;
                const int v = (row(top + y)[srcBit / 8] >> (8 - bits - srcBit % 8)) & mask;
                out.row(y)[dstBit / 8] |= std::uint8_t(v << (8 - bits - dstBit % 8));
            }
        }
    }
    return out;
}

std::uint32_t Picture::rgbAt(int x, int y) const {
    const std::uint8_t* p = row(y);
    switch (bits) {
    case 32:
    case 24:
        p += std::size_t(x) * (bits / 8);
        return std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
    case 16:
    case 15: {
        const unsigned v = p[2 * x] | p[2 * x + 1] << 8;
        unsigned r, g, b;
        if (bits == 16) {
            r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            g = (g << 2) | (g >> 4);
        } else {
            r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            g = (g << 3) | (g >> 2);
        }
        r = (r << 3) | (r >> 2);
        b = (b << 3) | (b >> 2);
        return r << 16 | g << 8 | b;
    }
    default: {
        const int bit = x * bits;
        const unsigned idx = (p[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        return idx < palette.size() ? palette[idx] : 0;
    }
    }
}

void Picture::setRgb(int x, int y, std::uint32_t rgb) {
    std::uint8_t* p = row(y);
    const unsigned r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    switch (bits) {
    case 32:
    case 24:
        p += std::size_t(x) * (bits / 8);
        p[0] = std::uint8_t(b), p[1] = std::uint8_t(g), p[2] = std::uint8_t(r);
        return;
    case 16:
    case 15: {
        const unsigned v = bits == 16 ? (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
                                      : (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        p[2 * x] = std::uint8_t(v), p[2 * x + 1] = std::uint8_t(v >> 8);
        return;
    }
    default: {
        unsigned best = 0;
        long bestDist = std::numeric_limits<long>::max();
        for (unsigned i = 0; i < palette.size(); ++i) {
            const long dr = long((palette[i] >> 16) & 255) - r, dg = long((palette[i] >> 8) & 255) - g,
                       db = long(palette[i] & 255) - b;
            const long d = dr * dr + dg * dg + db * db;
            if (d < bestDist) bestDist = d, best = i;
        }
        const int bit = x * bits, shift = 8 - bits - bit % 8;
        const unsigned mask = ((1u << bits) - 1) << shift;
        p[bit / 8] = std::uint8_t((p[bit / 8] & ~mask) | (best << shift));
        return;
    }
    }
}

bool operator==(const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.bits == b.bits && a.data == b.data &&
           a.palette == b.palette;
}

} // namespace screen
