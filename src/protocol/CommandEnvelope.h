#pragma once
// The text envelope of every command and reply: "/*kvt*/:\r\n" + word +
// argument, all GBK bytes, with no terminator, length or checksum. One
// envelope is one SendText on a link, or one datagram.
// Positions below are 0-based indexes into the byte string.
#include <QByteArray>

namespace CommandEnvelope {

constexpr int PrefixSize = 10;
constexpr int WordSize = 8;
// The 10 prefix bytes "/*kvt*/:\r\n".
const QByteArray& Prefix();

// Prefix + word + argument.
QByteArray build(const QByteArray& word, const QByteArray& argument = {});
// True when the first 10 bytes are the prefix.
bool hasPrefix(const QByteArray& message);
// Everything after the prefix (empty without the prefix).
QByteArray body(const QByteArray& message);
// Everything from index 18 (after prefix and an 8-byte word); empty when shorter.
QByteArray argument(const QByteArray& message);
// The body starts with word, byte-exact ("first 8 bytes" for 4-character words).
bool startsWithWord(const QByteArray& body, const QByteArray& word);
// The whole body equals word.
bool isWholeBody(const QByteArray& body, const QByteArray& word);

} // namespace CommandEnvelope
