#pragma once
// Reads a Windows BMP file from untrusted bytes: bottom-up rows in 1, 4, 8,
// 16 (5-5-5 or bit fields), 24 and 32 bits (BI_RGB or BI_BITFIELDS), info
// headers of 40 to 124 bytes. Anything else, and every file whose headers,
// colour table or pixel array do not fit inside the given bytes, is refused;
// nothing is read outside [data, data + size).
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace screen {

struct BmpLimits {
    int maxWidth = 16384;
    int maxHeight = 16384;
};

// Where the file's pixel array ends (offset + rows), from its first
// `size` bytes, after the same header checks readBmp makes; nullopt when the
// headers are bad, incomplete or the picture exceeds the limits. Lets a
// caller bound an inflate before it has the whole file.
std::optional<std::size_t> bmpExtent(const std::uint8_t* data, std::size_t size,
                                     const BmpLimits& limits = {});

// The picture as QImage::Format_RGB32, or a null image when it cannot be read.
QImage readBmp(const std::uint8_t* data, std::size_t size, const BmpLimits& limits = {});

// Smallest prefix bmpExtent needs to decide.
constexpr std::size_t kBmpHeadBytes = 14 + 40 + 12;

} // namespace screen
