#pragma once
// GBK text helpers. Everything on the wire and in teacher.ini is GBK bytes;
// QString appears only where text is shown in a widget.
#include <QByteArray>
#include <QString>
#include <cstddef>

namespace gbk {

// Encodes to GBK. Characters GBK cannot represent become '?'.
QByteArray fromUnicode(const QString& text);
// Decodes GBK; invalid sequences become U+FFFD. Never throws.
QString toUnicode(const QByteArray& bytes);
// Upper-cases ASCII letters only and never touches the trail byte of a
// double-byte character (a trail byte may lie in 'a'..'z').
QByteArray upper(const QByteArray& bytes);
// Lower-case counterpart of upper().
QByteArray lower(const QByteArray& bytes);
// Strips leading and trailing bytes <= 0x20 (the classic Trim rule).
QByteArray trim(const QByteArray& bytes);
// Short literal helper for source text written in UTF-8.
inline QByteArray operator""_gbk(const char* utf8, std::size_t n) {
    return fromUnicode(QString::fromUtf8(utf8, qsizetype(n)));
}

} // namespace gbk
