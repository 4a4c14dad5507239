#pragma once
// Text typed by the teacher on its way to the wire as GBK bytes. A text GBK
// cannot represent is refused rather than sent with substituted characters.
#include <QByteArray>
#include <QString>
#include <optional>

namespace ToolText {

// The GBK bytes of text, or nullopt when a character has no GBK code.
std::optional<QByteArray> toGbk(const QString& text);
// The text of a multi-line box: line breaks as CR LF, none added at the end.
std::optional<QByteArray> boxToGbk(const QString& text);
// The message shown when a text is refused.
QString refusedText();
// Removes blanks and control characters (<= U+0020) from both ends.
QString trimControls(const QString& text);

} // namespace ToolText
