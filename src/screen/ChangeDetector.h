#pragma once
// The two change detectors. Both compare `current` with `reference`, which
// must have the same size and pixel format (a size or format mismatch counts
// as "everything changed"). They return a count of differences (zero means
// unchanged; the value is the number of rows the rectangle spans) and store
// the changed rectangle in `changed` when there is one.
#include "Picture.h"
#include "ScreenGrabber.h"

namespace screen {

struct ChangedRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const ChangedRect&) const = default;
};

// Band from the first to the last changed row over the full width. Rows are
// compared as whole byte runs from both ends, so unchanged rows cost one
// memcmp each.
int FindChangedRows(const Picture& current, const Picture& reference, ChangedRect& changed);

// FindChangedRows of a raw 32-bit screen view against a 32-bit reference of
// the same size, ignoring the fourth byte of every pixel (servers may leave
// garbage there).
int FindChangedRows(const ScreenView& current, const Picture& reference, ChangedRect& changed);

// Exact bounding box of the changed pixels.
int FindChangedBox(const Picture& current, const Picture& reference, ChangedRect& changed);

// FindChangedBox of a raw 32-bit screen view against a 32-bit reference of
// the same size, ignoring the fourth byte of every pixel. Rows memcmp finds
// equal cost nothing more; only the others are searched pixel by pixel.
int FindChangedBox(const ScreenView& current, const Picture& reference, ChangedRect& changed);

// Screens wider than this use FindChangedRows, narrower ones FindChangedBox.
constexpr int kBoxDetectMaxWidth = 800;

} // namespace screen
