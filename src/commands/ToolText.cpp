/*
 * Turns text typed by the teacher into GBK bytes for sending. toGbk refuses any text that does not
 * survive a round trip. boxToGbk first normalises line breaks to CR LF. trimControls strips blanks
 * and control characters from both ends.
 */
#include "ToolText.h"

#include "base/Gbk.h"

namespace ToolText {

std::optional<QByteArray> toGbk(const QString& text) {
    const QByteArray bytes = gbk::fromUnicode(text);
    // The encoder puts '?' where it cannot represent a character: a round trip shows it.
    if (gbk::toUnicode(bytes) != text) return std::nullopt;
    return bytes;
}

std::optional<QByteArray> boxToGbk(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The order matters: CR LF becomes LF first and lone CR second. That way "a\r\nb" ends up with
    // one CR LF break, not two.
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return toGbk(lines);
}

QString refusedText() {
    return QStringLiteral("文本中有无法用GBK编码的字符，没有发送！请删除或改写这些字符。");
}

QString trimControls(const QString& text) {
    qsizetype begin = 0, end = text.size();
    // Every UTF-16 unit up to U+0020 counts, so a text made only of blanks and controls yields an
    // empty string.
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace ToolText
