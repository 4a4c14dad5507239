/*
 * Converts network and node numbers between bytes and dotted hex text, accepting any separator
 * when reading.
 */
#include "IpxAddress.h"

#include <cstring>

namespace ipx {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
} // namespace

void bytesFromText(const QByteArray& text, std::uint8_t* bytes, std::size_t count) {
    std::memset(bytes, 0, count);
    std::size_t filled = 0;
    qsizetype i = 0;
    while (i < text.size() && filled < count) {
        if (hexValue(text[i]) < 0) {
            ++i;
            continue;
        }
        // A run wider than a 32-bit number cannot be read: its byte stays zero.
        std::uint64_t value = 0;
        bool readable = true;
        for (; i < text.size() && hexValue(text[i]) >= 0; ++i) {
            value = value * 16 + std::uint64_t(hexValue(text[i]));
            // Once past 0xFFFFFFFF, the value is pinned just above it so further digits cannot
            // wrap. The run "123456789" leaves its byte zero, while "1FF" gives 0xFF.
            if (value > 0xFFFFFFFFu) readable = false, value = 0xFFFFFFFFu + 1;
        }
        bytes[filled++] = readable ? std::uint8_t(value & 0xFF) : 0;
    }
}

QByteArray textFromBytes(const std::uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    for (std::size_t k = 0; k < count; ++k) {
        if (k) out += '.';
        // The high nibble comes first: byte 0x0A becomes "0A".
        out += digits[bytes[k] >> 4];
        out += digits[bytes[k] & 15];
    }
    return out;
}

} // namespace ipx
