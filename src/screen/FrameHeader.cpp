/*
 * Builds and reads the frame header text "<size>x<X>y<Y>"; reading splits it at the first 'x' and
 * 'y' and converts each field strictly, keeping fields converted before a failure.
 */
#include "FrameHeader.h"

namespace screen {

QByteArray formatFrameHeader(std::int64_t size, int x, int y) {
    return QByteArray::number(qint64(size)) + 'x' + QByteArray::number(x) + 'y' + QByteArray::number(y);
}

std::optional<std::int32_t> parseDecimal32(const char* begin, const char* end) {
    bool negative = false;
    // A lone sign then fails on the empty check.
    if (begin < end && (*begin == '-' || *begin == '+')) negative = *begin++ == '-';
    // Ten digits stay below 10^10, so v cannot overflow int64 before the range check;
    // "-2147483648" passes, "2147483648" fails.
    if (begin == end || end - begin > 10) return std::nullopt;
    std::int64_t v = 0;
    for (; begin < end; ++begin) {
        if (*begin < '0' || *begin > '9') return std::nullopt;
        v = v * 10 + (*begin - '0');
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return std::int32_t(v);
}

std::optional<FrameHeader> parseFrameHeader(const QByteArray& text) {
    if (text.size() <= 1) return std::nullopt;
    FrameHeader h;
    const qsizetype px = text.indexOf('x'), py = text.indexOf('y');
    // A misplaced or missing separator still returns a header, all zero.
    if (px < 0 || py < 0 || py < px) return h; // X cannot be converted: all zero
    const char* s = text.constData();
    const auto x = parseDecimal32(s + px + 1, s + py);
    if (!x) return h;
    h.x = *x;
    const auto y = parseDecimal32(s + py + 1, s + text.size());
    if (!y) return h;
    h.y = *y;
    // The size is converted last, so "abcx5y7" gives X 5, Y 7, size 0.
    const auto size = parseDecimal32(s, s + px);
    if (size) h.size = *size;
    return h;
}

} // namespace screen
