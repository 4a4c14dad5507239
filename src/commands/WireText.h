#pragma once
// Text typed by the teacher on its way to the wire: lines joined by CR LF, no
// break added at the end, GBK bytes. A text GBK cannot represent is refused
// rather than sent with substituted characters.
#include <QByteArray>
#include <QString>
#include <optional>

namespace WireText {

// The GBK bytes of a text box's content, or nullopt when a character has no
// GBK code.
std::optional<QByteArray> fromTextBox(const QString& text);
// The message shown when a text is refused.
QString refusedText();

} // namespace WireText
