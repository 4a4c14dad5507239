#include "ChangeDetector.h"

#include "PixelRows.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace screen {
namespace {

bool comparable(const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.bits == b.bits && a.stride == b.stride &&
           a.data.size() == b.data.size();
}

int wholePicture(const Picture& p, ChangedRect& changed) {
    if (p.empty()) return 0;
    changed = {0, 0, p.width, p.height};
    return p.height;
}

// Bytes that hold pixels of a row (padding excluded).
std::size_t pixelBytes(const Picture& p) {
    return (std::size_t(p.width) * (p.bits == 15 ? 16 : p.bits) + 7) / 8;
}

// First and last changed rows, scanning from both ends; false when none.
bool changedRows(const Picture& a, const Picture& b, std::size_t bytes, int& first, int& last) {
    int top = 0;
    while (top < a.height && std::memcmp(a.row(top), b.row(top), bytes) == 0)
        ++top;
    if (top == a.height) return false;
    int bottom = a.height - 1;
    while (bottom > top && std::memcmp(a.row(bottom), b.row(bottom), bytes) == 0)
        --bottom;
    first = top, last = bottom;
    return true;
}

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Index of the first differing byte in [0, n), or n.
std::size_t firstDiff(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t x = load64(a + i) ^ load64(b + i);
        if (x) return i + std::size_t(std::countr_zero(x)) / 8;
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) return i;
    return n;
}

// Index of the last differing byte in [from, n), or SIZE_MAX when none.
std::size_t lastDiff(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t n) {
    std::size_t i = n;
    for (; i >= from + 8; i -= 8) {
        const std::uint64_t x = load64(a + i - 8) ^ load64(b + i - 8);
        if (x) return i - 1 - std::size_t(std::countl_zero(x)) / 8;
    }
    while (i > from) {
        --i;
        if (a[i] != b[i]) return i;
    }
    return SIZE_MAX;
}

// Pixel columns of the leftmost / rightmost changed pixel inside byte `i`.
int leftPixel(const Picture& p, std::size_t i, std::uint8_t diff) {
    const int bpp = bytesPerPixel(p.bits);
    if (bpp) return int(i / std::size_t(bpp));
    return int(i) * (8 / p.bits) + std::countl_zero(diff) / p.bits;
}

int rightPixel(const Picture& p, std::size_t i, std::uint8_t diff) {
    const int bpp = bytesPerPixel(p.bits);
    if (bpp) return int(i / std::size_t(bpp));
    return int(i) * (8 / p.bits) + (7 - std::countr_zero(diff)) / p.bits;
}

constexpr std::uint64_t kColourPair = 0x00FFFFFF00FFFFFFull;

// First pixel in [from, to) whose B, G or R bytes differ, or `to`.
int firstColourDiff(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
    int x = from;
    for (; x + 2 <= to; x += 2) {
        const std::size_t at = std::size_t(x) * 4;
        const std::uint64_t d = (load64(a + at) ^ load64(b + at)) & kColourPair;
        if (d) return x + std::countr_zero(d) / 32;
    }
    if (x < to && colourDiffers32(a + std::size_t(x) * 4, b + std::size_t(x) * 4, 1)) return x;
    return to;
}

// Last pixel in [from, to) whose B, G or R bytes differ, or from - 1.
int lastColourDiff(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
    int x = to;
    for (; x - 2 >= from; x -= 2) {
        const std::size_t at = std::size_t(x - 2) * 4;
        const std::uint64_t d = (load64(a + at) ^ load64(b + at)) & kColourPair;
        if (d) return x - 1 - std::countl_zero(d) / 32;
    }
    if (x > from && colourDiffers32(a + std::size_t(x - 1) * 4, b + std::size_t(x - 1) * 4, 1)) return x - 1;
    return from - 1;
}

// First and last rows of the view whose colours differ from the reference.
bool changedRows(const ScreenView& current, const Picture& reference, int& first, int& last) {
    const std::size_t pixels = std::size_t(reference.width);
    auto differs = [&](int y) {
        return colourDiffers32(current.data + std::size_t(y) * current.stride, reference.row(y), pixels);
    };
    int top = 0;
    while (top < reference.height && !differs(top))
        ++top;
    if (top == reference.height) return false;
    int bottom = reference.height - 1;
    while (bottom > top && !differs(bottom))
        --bottom;
    first = top, last = bottom;
    return true;
}

} // namespace

int FindChangedBox(const ScreenView& current, const Picture& reference, ChangedRect& changed) {
    if (!current.data || reference.bits != 32 || reference.empty()) return wholePicture(reference, changed);
    int first = 0, last = 0;
    if (!changedRows(current, reference, first, last)) return 0;
    const int width = reference.width;
    const std::size_t bytes = std::size_t(width) * 4;
    int left = width, right = -1;
    // Only columns left of the box so far and right of it can widen it.
    for (int y = first; y <= last && (left > 0 || right < width - 1); ++y) {
        const std::uint8_t *a = current.data + std::size_t(y) * current.stride, *b = reference.row(y);
        if (std::memcmp(a, b, bytes) == 0) continue;
        left = firstColourDiff(a, b, 0, left);
        right = std::max(right, lastColourDiff(a, b, std::max(right + 1, 0), width));
    }
    changed = {left, first, right - left + 1, last - first + 1};
    return changed.height;
}

int FindChangedRows(const ScreenView& current, const Picture& reference, ChangedRect& changed) {
    if (!current.data || reference.bits != 32 || reference.empty()) return wholePicture(reference, changed);
    int first = 0, last = 0;
    if (!changedRows(current, reference, first, last)) return 0;
    changed = {0, first, reference.width, last - first + 1};
    return changed.height;
}

int FindChangedRows(const Picture& current, const Picture& reference, ChangedRect& changed) {
    if (!comparable(current, reference)) return wholePicture(current, changed);
    int first = 0, last = 0;
    if (current.empty() || !changedRows(current, reference, pixelBytes(current), first, last)) return 0;
    changed = {0, first, current.width, last - first + 1};
    return changed.height;
}

int FindChangedBox(const Picture& current, const Picture& reference, ChangedRect& changed) {
    if (!comparable(current, reference)) return wholePicture(current, changed);
    const std::size_t bytes = pixelBytes(current);
    int first = 0, last = 0;
    if (current.empty() || !changedRows(current, reference, bytes, first, last)) return 0;
    // Only the bytes left of the leftmost change so far and right of the
    // rightmost change so far still need looking at.
    std::size_t leftByte = bytes, rightByte = 0;
    int left = current.width, right = -1;
    for (int y = first; y <= last; ++y) {
        const std::uint8_t *a = current.row(y), *b = reference.row(y);
        const std::size_t l = firstDiff(a, b, leftByte);
        if (l < leftByte) {
            leftByte = l;
            left = leftPixel(current, l, a[l] ^ b[l]);
            if (bytesPerPixel(current.bits)) leftByte = l - l % std::size_t(bytesPerPixel(current.bits));
        } else if (leftByte < bytes && a[leftByte] != b[leftByte]) {
            left = std::min(left, leftPixel(current, leftByte, a[leftByte] ^ b[leftByte]));
        }
        const std::size_t from = right < 0 ? 0 : rightByte;
        const std::size_t r = lastDiff(a, b, from, bytes);
        if (r != SIZE_MAX) {
            const int px = rightPixel(current, r, a[r] ^ b[r]);
            if (px > right) right = px;
            rightByte = r;
        }
    }
    // Padding bits are zero by contract; clamp in case a caller broke it.
    right = std::min(right, current.width - 1);
    left = std::min(left, right);
    changed = {left, first, right - left + 1, last - first + 1};
    return changed.height;
}

} // namespace screen
