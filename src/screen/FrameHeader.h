#pragma once
// The frame header text: compressed size, "x", left edge, "y", top edge, all
// ASCII decimal ("48213x0y120"), no terminator.
#include <QByteArray>

#include <cstdint>
#include <optional>

namespace screen {

struct FrameHeader {
    std::int32_t size = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const FrameHeader&) const = default;
};

QByteArray formatFrameHeader(std::int64_t size, int x, int y);

// Reads a received header. X is the text between the first "x" and the first
// "y", Y the text after that "y", the size the text before the "x"; they are
// converted in the order X, Y, size. When a conversion fails the size is 0
// and X and Y keep what was converted before the failure (0 otherwise).
// A text of one byte or less is no header at all (nullopt).
std::optional<FrameHeader> parseFrameHeader(const QByteArray& text);

// Strict decimal conversion: optional sign, 1 to 10 digits, within int32.
std::optional<std::int32_t> parseDecimal32(const char* begin, const char* end);

} // namespace screen
