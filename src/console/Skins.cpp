/*
 * Applies a Qt style sheet read from a .mskn file to the given window and keeps its text in
 * current_. choose also copies the chosen skin's raw bytes to default.mskn, so the next
 * loadDefault applies the same look again.
 */
#include "Skins.h"

#include "base/IniFile.h"

#include <QFile>
#include <QWidget>

const QStringList& Skins::fileNames() {
    static const QStringList names{
        QStringLiteral("XP-chinese.mskn"),    QStringLiteral("XP1-chinese.mskn"),
        QStringLiteral("XP2-chinese.mskn"),   QStringLiteral("Cool-chinese.mskn"),
        QStringLiteral("Cool1-chinese.mskn"), QStringLiteral("Apple-chinese.mskn"),
    };
    return names;
}

bool Skins::loadDefault() {
    QFile f(home_ + QStringLiteral("/default.mskn"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    current_ = QString::fromUtf8(f.readAll());
    window_.setStyleSheet(current_);
    return true;
}

QString Skins::choose(int index) {
    // Any index outside 0..5 returns an error text and leaves the window and default.mskn
    // untouched.
    if (index < 0 || index >= fileNames().size()) return QStringLiteral("没有这个皮肤");
    const QString path = home_ + QStringLiteral("/skins/") + fileNames().at(index);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("皮肤文件无法打开：") + path;
    const QByteArray sheet = f.readAll();
    current_ = QString::fromUtf8(sheet);
    window_.setStyleSheet(current_);
    // The save runs only after the sheet is applied, so a failed save still leaves the new look on
    // screen.
    const QString failed = writeFileAtomically(home_ + QStringLiteral("/default.mskn"), sheet);
    if (!failed.isEmpty()) return QStringLiteral("皮肤已更换，但无法保存为默认皮肤：") + failed;
    return {};
}
