/*
 * Parses BMP headers into a Layout giving dimensions, depth, channel masks, colour table position,
 * pixel offset and row stride, and refuses anything outside the supported forms or limits.
 * bmpExtent reports where the pixels end from that parse alone. readBmp also requires the whole
 * pixel array inside the bytes, then converts each row to opaque RGB32. Channel turns a bit-field
 * mask into an 8-bit component.
 */
#include "BmpReader.h"

#include <bit>

namespace screen {
namespace {

std::uint32_t get16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Largest gap before the pixels that a sane writer leaves (headers, masks,
// a full colour table); a larger offset is treated as hostile.
constexpr std::uint32_t kMaxOffBits = 14 + 124 + 12 + 1024 + 1024;

struct Layout {
    int width = 0, height = 0, bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    std::size_t paletteAt = 0, paletteEntries = 0;
    std::size_t offBits = 0, stride = 0;
    // End offset of the pixel array; for example, offBits 54, stride 12 and height 10 give 174.
    std::size_t extent() const { return offBits + stride * std::size_t(height); }
};

// Checks everything that the headers alone decide. `size` is how many bytes
// of the file are present; the headers (and masks, colour table when
// `needPalette`) must lie inside them.
std::optional<Layout> parse(const std::uint8_t* d, std::size_t size, const BmpLimits& limits,
                            bool needPalette) {
    // The 14-byte file header plus the smallest info header must be present before any field is
    // read.
    if (size < 14 + 40 || d[0] != 'B' || d[1] != 'M') return std::nullopt;
    Layout l;
    l.offBits = get32(d + 10);
    const std::uint32_t infoSize = get32(d + 14);
    if (infoSize < 40 || infoSize > 124) return std::nullopt;
    // Width and height are read as signed, so a negative height (top-down rows) is refused.
    const std::int32_t w = std::int32_t(get32(d + 18)), h = std::int32_t(get32(d + 22));
    if (w <= 0 || h <= 0 || w > limits.maxWidth || h > limits.maxHeight) return std::nullopt;
    l.width = w, l.height = h;
    l.bits = int(get16(d + 28));
    l.compression = get32(d + 30);
    const std::uint32_t clrUsed = get32(d + 46);
    std::size_t after = 14 + std::size_t(infoSize);
    switch (l.bits) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (l.compression != 0) return std::nullopt;
        break;
    case 16:
    case 32:
        if (l.compression == 3) {
            // Masks follow a 40-byte header; larger headers carry them inside.
            if (infoSize == 40) after += 12;
            // The three masks are read from bytes 54 to 65 whatever the header size, so those 12
            // bytes must be present.
            if (size < 14 + 40 + 12) return std::nullopt;
            for (int i = 0; i < 3; ++i)
                l.masks[i] = get32(d + 54 + 4 * i);
        } else if (l.compression == 0) {
            // BI_RGB defaults: 5-5-5 for 16 bits and 8-8-8 for 32 bits.
            if (l.bits == 16)
                l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
            else
                l.masks[0] = 0xFF0000, l.masks[1] = 0xFF00, l.masks[2] = 0xFF;
        } else {
            return std::nullopt;
        }
        break;
    default:
        return std::nullopt;
    }
    if (l.bits <= 8) {
        const std::size_t maxEntries = std::size_t(1) << l.bits;
        // clrUsed 0 means a full table; for example, 4 bits gives 16 entries, and a count above
        // that is refused.
        l.paletteEntries = clrUsed == 0 ? maxEntries : clrUsed;
        if (l.paletteEntries > maxEntries) return std::nullopt;
        l.paletteAt = after;
        after += 4 * l.paletteEntries;
    }
    // An offBits below the end of the headers and table would make the pixels overlap them.
    if (l.offBits < after || l.offBits > kMaxOffBits) return std::nullopt;
    // The colour table must lie before the pixels; the pixels must be present.
    if (needPalette && l.offBits > size) return std::nullopt;
    // Rows are padded to 4 bytes: width 3 at 24 bits is 72 bits, and (72 + 31) / 32 * 4 = 12.
    l.stride = ((std::size_t(l.width) * std::size_t(l.bits) + 31) / 32) * 4;
    return l;
}

struct Channel {
    std::uint32_t mask = 0;
    int shift = 0, width = 0;
    explicit Channel(std::uint32_t m) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        width = std::popcount(m >> shift);
        // For example, mask 0x3FF has width 10, so shift becomes 2 and width 8, dropping the two
        // low bits.
        if (width > 8) shift += width - 8, width = 8; // keep the top 8 bits
    }
    std::uint32_t operator()(std::uint32_t v) const {
        if (!width) return 0;
        std::uint32_t c = ((v & mask) >> shift) & ((1u << width) - 1);
        // Widen to 8 bits by repeating the high bits.
        std::uint32_t out = c << (8 - width);
        for (int filled = width; filled < 8; filled += width)
            out |= out >> filled;
        return out & 0xFF;
    }
};

} // namespace

std::optional<std::size_t> bmpExtent(const std::uint8_t* data, std::size_t size, const BmpLimits& limits) {
    const auto l = parse(data, size, limits, false);
    if (!l) return std::nullopt;
    return l->extent();
}

QImage readBmp(const std::uint8_t* d, std::size_t size, const BmpLimits& limits) {
    const auto parsed = parse(d, size, limits, true);
    // Unlike bmpExtent, this requires every pixel row to lie inside the buffer before any is read.
    if (!parsed || parsed->extent() > size) return {};
    const Layout& l = *parsed;
    QImage image(l.width, l.height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    std::uint32_t palette[256] = {};
    // The fourth byte of each table entry is dropped and alpha is forced to opaque.
    for (std::size_t i = 0; i < l.paletteEntries; ++i)
        palette[i] = 0xFF000000u | (get32(d + l.paletteAt + 4 * i) & 0xFFFFFF);
    const Channel r(l.masks[0]), g(l.masks[1]), b(l.masks[2]);
    // The common blue-green-red-pad layout is copied directly instead of going through Channel.
    const bool plain32 = l.bits == 32 && l.masks[0] == 0xFF0000 && l.masks[1] == 0xFF00 && l.masks[2] == 0xFF;
    for (int y = 0; y < l.height; ++y) {
        // Image row y comes from file row height - 1 - y, because the rows are stored bottom-up.
        const std::uint8_t* src = d + l.offBits + std::size_t(l.height - 1 - y) * l.stride;
        auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        switch (l.bits) {
        case 1:
        case 4:
        case 8: {
            const int perByte = 8 / l.bits;
            const unsigned mask = (1u << l.bits) - 1;
            for (int x = 0; x < l.width; ++x) {
                // Pixels are packed from the high bits; for example, at 4 bits and x = 3 the value
                // is src[1] shifted by 8 - 4 * 2 = 0.
                const unsigned idx = (src[x / perByte] >> (8 - l.bits * (x % perByte + 1))) & mask;
                dst[x] = idx < l.paletteEntries ? palette[idx] : 0xFF000000u;
            }
            break;
        }
        case 16:
            for (int x = 0; x < l.width; ++x) {
                const std::uint32_t v = get16(src + 2 * x);
                dst[x] = 0xFF000000u | r(v) << 16 | g(v) << 8 | b(v);
            }
            break;
        case 24:
            for (int x = 0; x < l.width; ++x, src += 3)
                dst[x] = 0xFF000000u | std::uint32_t(src[2]) << 16 | std::uint32_t(src[1]) << 8 | src[0];
            break;
        case 32:
            if (plain32) {
                // get32 of bytes B, G, R, X gives 0xXXRRGGBB, and the OR overwrites the top byte
                // with opaque alpha.
                for (int x = 0; x < l.width; ++x)
                    dst[x] = 0xFF000000u | get32(src + 4 * x);
            } else {
                for (int x = 0; x < l.width; ++x) {
                    const std::uint32_t v = get32(src + 4 * x);
                    dst[x] = 0xFF000000u | r(v) << 16 | g(v) << 8 | b(v);
                }
            }
            break;
        }
    }
    return image;
}

} // namespace screen
