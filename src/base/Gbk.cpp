/*
 * Implements the GBK helpers on iconv. convert() runs one conversion with its own descriptor and
 * grows its output buffer as needed; the encode and decode entry points choose strict or lenient
 * mode. The case and trim functions work directly on GBK bytes, and mapAscii() skips the second
 * byte of each double-byte character, so only single-byte ASCII changes.
 */
#include "Gbk.h"

#include <QList>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>

namespace gbk {
namespace {

// Converts with iconv. strict: fail on the first bad sequence; otherwise put
// U+FFFD (as UTF-8) for each bad byte and go on. A descriptor per call keeps
// this safe from any thread.
std::optional<QByteArray> convert(const char* to, const char* from, const QByteArray& in, bool strict) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Twice the input size plus slack is a first guess. On E2BIG the buffer doubles and iconv
    // resumes where it stopped.
    QByteArray out(in.size() * 2 + 16, Qt::Uninitialized);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = size_t(in.size());
    qsizetype used = 0;
    bool failed = false;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = size_t(out.size() - used);
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        used = outPtr - out.data();
        // A result other than -1 means all remaining input was converted, so the loop ends.
        if (rc != size_t(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (strict) {
            failed = true;
            break;
        }
        static const char replacement[] = "\xEF\xBF\xBD";
        // Makes room for the three replacement bytes, then skips exactly one input byte and
        // retries from the next.
        if (out.size() - used < 3) out.resize(out.size() * 2 + 3);
        memcpy(out.data() + used, replacement, 3);
        used += 3;
        ++inPtr;
        --inLeft;
    }
    iconv_close(cd);
    if (failed) return std::nullopt;
    out.resize(used);
    return out;
}

bool isLeadByte(unsigned char c) {
    // A byte in this range opens a two-byte character; every other byte stands alone.
    return c >= 0x81 && c <= 0xFE;
}

template <typename F> QByteArray mapAscii(const QByteArray& bytes, F f) {
    QByteArray out = bytes;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (isLeadByte(c)) {
            ++i; // the trail byte belongs to the character
            continue;
        }
        out[i] = char(f(c));
    }
    return out;
}

} // namespace

QByteArray fromUnicode(const QString& text) {
    if (text.isEmpty()) return {};
    // The strict conversion of the whole string is tried first; the slower path below runs only if
    // it fails.
    if (auto whole = convert("GBK", "UTF-8", text.toUtf8(), true)) return *whole;
    // Some character has no GBK code: convert one code point at a time.
    QByteArray out;
    const auto ucs4 = text.toUcs4();
    for (char32_t cp : ucs4) {
        auto one = convert("GBK", "UTF-8", QString::fromUcs4(&cp, 1).toUtf8(), true);
        // Each code point is converted alone, so one unmappable character becomes a single '?' and
        // the others keep their GBK codes.
        out += one ? *one : QByteArray("?");
    }
    return out;
}

QString toUnicode(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    // In lenient mode the conversion fails only if iconv cannot open it, and then the result is an
    // empty string.
    return QString::fromUtf8(convert("UTF-8", "GBK", bytes, false).value_or(QByteArray()));
}

QByteArray upper(const QByteArray& bytes) {
    return mapAscii(bytes, [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; });
}

QByteArray lower(const QByteArray& bytes) {
    return mapAscii(bytes, [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; });
}

QByteArray trim(const QByteArray& bytes) {
    qsizetype b = 0, e = bytes.size();
    // Bytes up to 0x20 include space, tab, CR, LF and the other control bytes. An input made only
    // of these gives an empty array.
    while (b < e && static_cast<unsigned char>(bytes[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(bytes[e - 1]) <= 0x20)
        --e;
    return bytes.mid(b, e - b);
}

} // namespace gbk
