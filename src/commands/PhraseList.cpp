/*
 * Reads and writes the eight phrases of one teacher.ini section through IniFile. Text is converted
 * between GBK in the file and Unicode here.
 */
#include "PhraseList.h"

#include "WireText.h"
#include "base/Gbk.h"
#include "base/IniFile.h"

using gbk::operator""_gbk;

QStringList PhraseList::read() const {
    const IniFile ini(iniPath_);
    QStringList out;
    for (int n = 1; n <= Count; ++n)
        out << gbk::toUnicode(ini.readString(section_, "Memo" + QByteArray::number(n), "空信息"_gbk));
    return out;
}

QString PhraseList::save(int position, const QString& text) const {
    // Positions count from 1, e.g. 0 or 9 is refused before the file is opened.
    if (position < 1 || position > Count) return QStringLiteral("没有选择要保存的常用语言！");
    const std::optional<QByteArray> bytes = WireText::fromTextBox(text);
    // Text that WireText refuses is never written; the caller receives WireText's refusal message.
    if (!bytes) return WireText::refusedText();
    const IniFile ini(iniPath_);
    if (!ini.writeString(section_, "Memo" + QByteArray::number(position), *bytes))
        return QStringLiteral("常用语言保存失败：%1").arg(ini.lastError());
    return {};
}
