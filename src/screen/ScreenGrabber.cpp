#include "ScreenGrabber.h"

#include "platform/CursorTable.h"

#include <algorithm>

namespace screen {

bool GrabScreen(ScreenGrabber& grabber, int left, int top, int width, int height, int bits,
                Picture& picture) {
    if (width <= 0 || height <= 0) return false;
    if (picture.width != width || picture.height != height || picture.bits != bits)
        picture.reset(width, height, bits);
    return grabber.grab(left, top, picture);
}

int pointerCursorId(const CursorImage& cursor) {
    // An image that could not be read says nothing about visibility.
    const bool invisible =
        !cursor.argb.empty() &&
        std::all_of(cursor.argb.begin(), cursor.argb.end(), [](std::uint32_t p) { return (p >> 24) == 0; });
    if (invisible) return cursor_table::None;
    return cursor_table::reportIdForName(cursor.name);
}

void drawPointer(Picture& picture, const CursorImage& cursor) {
    if (cursor.argb.size() < std::size_t(cursor.width) * std::size_t(cursor.height)) return;
    const int ox = cursor.x - cursor.hotX, oy = cursor.y - cursor.hotY;
    // The pointer goes through a 32 x 32 cell: large and high-DPI themes are
    // cut to it, as agents expect a pointer of that size.
    const int cellW = std::min(cursor.width, kPointerCell), cellH = std::min(cursor.height, kPointerCell);
    for (int cy = 0; cy < cellH; ++cy) {
        const int y = oy + cy;
        if (y < 0 || y >= picture.height) continue;
        for (int cx = 0; cx < cellW; ++cx) {
            const int x = ox + cx;
            if (x < 0 || x >= picture.width) continue;
            const std::uint32_t src = cursor.argb[std::size_t(cy) * cursor.width + cx];
            const std::uint32_t a = src >> 24;
            if (a == 0) continue;
            std::uint32_t rgb = src & 0xFFFFFF;
            if (a != 255) {
                const std::uint32_t dst = picture.rgbAt(x, y);
                std::uint32_t out = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const std::uint32_t s = (src >> shift) & 255, d = (dst >> shift) & 255;
                    const std::uint32_t c = std::min<std::uint32_t>(255, s + (d * (255 - a) + 127) / 255);
                    out |= c << shift;
                }
                rgb = out;
            }
            picture.setRgb(x, y, rgb);
        }
    }
}

} // namespace screen
