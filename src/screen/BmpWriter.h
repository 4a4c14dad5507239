#pragma once
// Writes a Picture as a Windows BMP file: 14-byte file header, 40-byte info
// header, bit-field masks for 16-bit 5-6-5, colour table for 1, 4 and 8 bits,
// then the rows bottom-up, each padded to 4 bytes. Multi-byte fields are
// little-endian. 15-bit pictures are written as 16-bit BI_RGB (5-5-5).
#include "Picture.h"

#include <cstdint>
#include <vector>

namespace screen {

// Exact size of the file writeBmp produces.
std::size_t bmpFileSize(const Picture& picture);
// Appends the file to `out`.
void writeBmp(const Picture& picture, std::vector<std::uint8_t>& out);
// Appends the file of the full-width rows [top, top + rows) of `picture`,
// which must lie inside it; the same bytes as writeBmp of that band copied out.
void writeBmpRows(const Picture& picture, int top, int rows, std::vector<std::uint8_t>& out);
// The same into `file`, which must hold bmpFileSize(picture, rows) bytes; lets a
// caller reuse a buffer without zero-filling it first.
std::size_t bmpFileSize(const Picture& picture, int rows);
void writeBmpRows(const Picture& picture, int top, int rows, std::uint8_t* file);
// The file of the w x h rectangle at (left, top), which must lie inside the
// picture: the same bytes as writeBmp of picture.copyRect(left, top, w, h),
// without the copy. `file` must hold bmpRectFileSize(picture, w, h) bytes.
std::size_t bmpRectFileSize(const Picture& picture, int w, int h);
void writeBmpRect(const Picture& picture, int left, int top, int w, int h, std::uint8_t* file);

} // namespace screen
