/*
 * Serialises a Picture, a band of its rows or a rectangle of it into BMP bytes. headerBytes fixes
 * the pixel offset from the bit depth, and writeHeaders emits both headers plus the masks or
 * colour table. The row writers then copy picture rows bottom-up after the headers. The vector
 * overloads grow the output by the exact size first, then write through the pointer overloads,
 * which assume the buffer is already large enough.
 */
#include "BmpWriter.h"

#include <cstring>

namespace screen {
namespace {

constexpr std::uint32_t kFileHeader = 14, kInfoHeader = 40;

std::uint32_t headerBytes(const Picture& p) {
    std::uint32_t n = kFileHeader + kInfoHeader;
    if (p.bits == 16) n += 12;
    // The colour table is always full size: 4 bits adds 4 << 4 = 64 bytes, and 8 bits adds 1024.
    if (p.bits <= 8) n += 4u << p.bits;
    return n;
}

// The cursor is advanced by reference so header fields can be written one after another.
void put16(std::uint8_t*& p, std::uint32_t v) {
    p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8);
    p += 2;
}

void put32(std::uint8_t*& p, std::uint32_t v) {
    p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8), p[2] = std::uint8_t(v >> 16),
    p[3] = std::uint8_t(v >> 24);
    p += 4;
}

} // namespace

std::size_t bmpFileSize(const Picture& picture) {
    return bmpFileSize(picture, picture.height);
}

std::size_t bmpFileSize(const Picture& picture, int rows) {
    return headerBytes(picture) + picture.stride * std::size_t(rows);
}

void writeBmp(const Picture& picture, std::vector<std::uint8_t>& out) {
    writeBmpRows(picture, 0, picture.height, out);
}

void writeBmpRows(const Picture& picture, int top, int rows, std::vector<std::uint8_t>& out) {
    // Appends after any bytes already in the vector, so several files can share one vector.
    const std::size_t start = out.size();
    out.resize(start + bmpFileSize(picture, rows));
    writeBmpRows(picture, top, rows, out.data() + start);
}

namespace {

// Both headers and the colour table of a `width` x `rows` image in the
// picture's format; returns where the pixel rows start.
std::uint8_t* writeHeaders(const Picture& picture, int width, int rows, std::size_t stride,
                           std::uint8_t* file) {
    const std::uint32_t offBits = headerBytes(picture);
    const std::size_t imageBytes = stride * std::size_t(rows);
    std::uint8_t* p = file;
    *p++ = 'B';
    *p++ = 'M';
    // The file size field is the offset plus the padded rows; the next field is the reserved zero.
    put32(p, std::uint32_t(offBits + imageBytes));
    put32(p, 0);
    put32(p, offBits);
    put32(p, kInfoHeader);
    put32(p, std::uint32_t(width));
    // A positive height marks bottom-up rows, which matches the copy order below.
    put32(p, std::uint32_t(rows));
    put16(p, 1);
    put16(p, picture.bits == 15 ? 16 : picture.bits);
    put32(p, picture.bits == 16 ? 3 : 0); // BI_BITFIELDS for 5-6-5, BI_RGB otherwise
    put32(p, std::uint32_t(imageBytes));
    put32(p, 3780); // 96 dpi
    put32(p, 3780);
    put32(p, picture.bits <= 8 ? 1u << picture.bits : 0);
    put32(p, 0);
    if (picture.bits == 16) {
        put32(p, 0xF800);
        put32(p, 0x07E0);
        put32(p, 0x001F);
    }
    if (picture.bits <= 8) {
        const std::size_t entries = std::size_t(1) << picture.bits;
        // Entries are written with their top byte cleared; entries beyond the picture's palette
        // are written as zero.
        for (std::size_t i = 0; i < entries; ++i)
            put32(p, i < picture.palette.size() ? picture.palette[i] & 0xFFFFFF : 0);
    }
    return p;
}

} // namespace

void writeBmpRows(const Picture& picture, int top, int rows, std::uint8_t* file) {
    std::uint8_t* p = writeHeaders(picture, picture.width, rows, picture.stride, file);
    // The band's bottom row is written first, and each output row takes the picture's full stride,
    // padding included.
    for (int y = top + rows - 1; y >= top; --y, p += picture.stride)
        std::memcpy(p, picture.row(y), picture.stride);
}

std::size_t bmpRectFileSize(const Picture& picture, int w, int h) {
    return headerBytes(picture) + rowStride(w, picture.bits) * std::size_t(h);
}

void writeBmpRect(const Picture& picture, int left, int top, int w, int h, std::uint8_t* file) {
    const int bpp = bytesPerPixel(picture.bits);
    if (!bpp) {
        // Sub-byte pixels need shifting; rare enough to go through a copy.
        const Picture part = picture.copyRect(left, top, w, h);
        return writeBmpRows(part, 0, h, file);
    }
    // The rectangle's stride can be shorter than the picture's, so only the used bytes of each row
    // are copied.
    const std::size_t stride = rowStride(w, picture.bits), used = std::size_t(w) * std::size_t(bpp);
    std::uint8_t* p = writeHeaders(picture, w, h, stride, file);
    for (int y = top + h - 1; y >= top; --y, p += stride) {
        std::memcpy(p, picture.row(y) + std::size_t(left) * std::size_t(bpp), used);
        // Padding is zeroed here because the buffer need not be cleared beforehand.
        std::memset(p + used, 0, stride - used);
    }
}

} // namespace screen
