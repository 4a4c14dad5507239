#include "WireText.h"

#include "base/Gbk.h"

namespace WireText {

std::optional<QByteArray> fromTextBox(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QByteArray bytes = gbk::fromUnicode(lines);
    // The encoder substitutes '?' for what it cannot represent: a round trip shows it.
    if (gbk::toUnicode(bytes) != lines) return std::nullopt;
    return bytes;
}

QString refusedText() {
    return QStringLiteral("文本中有无法用GBK编码的字符，没有发送！请删除或改写这些字符。");
}

} // namespace WireText
