/*
 * Builds and splits the text envelope around one prefix, a function-local static built on first
 * use. body() checks the prefix, but argument() only cuts at byte 18, whatever the word's length.
 */
#include "CommandEnvelope.h"

namespace CommandEnvelope {

const QByteArray& Prefix() {
    static const QByteArray p = QByteArrayLiteral("/*kvt*/:\r\n");
    return p;
}

QByteArray build(const QByteArray& word, const QByteArray& argument) {
    return Prefix() + word + argument;
}

bool hasPrefix(const QByteArray& message) {
    return message.startsWith(Prefix());
}

QByteArray body(const QByteArray& message) {
    if (!hasPrefix(message)) return {};
    return message.mid(PrefixSize);
}

QByteArray argument(const QByteArray& message) {
    // An 18-byte message, prefix and word only, gives empty like any shorter one.
    if (message.size() <= PrefixSize + WordSize) return {};
    return message.mid(PrefixSize + WordSize);
}

bool startsWithWord(const QByteArray& body, const QByteArray& word) {
    return !word.isEmpty() && body.startsWith(word);
}

bool isWholeBody(const QByteArray& body, const QByteArray& word) {
    return body == word;
}

} // namespace CommandEnvelope
