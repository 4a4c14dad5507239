#pragma once
// The console's skins: Qt style sheets stored as .mskn files. The six
// choices of the skin menu live in <home>/skins; the one chosen last is
// copied to <home>/default.mskn and loaded again at the next start.
#include <QString>
#include <QStringList>

class QWidget;

class Skins {
public:
    // The six skin files, in menu order.
    static const QStringList& fileNames();

    Skins(QString home, QWidget& window) : home_(std::move(home)), window_(window) {}

    // Applies <home>/default.mskn when present; a missing or unreadable file
    // leaves the plain look. Returns whether a skin was applied.
    bool loadDefault();
    // Applies skin `index` (0..5) and saves it as default.mskn. Returns an
    // error text, empty on success: a missing skin file changes nothing.
    QString choose(int index);
    // The style sheet applied now (empty for the plain look).
    const QString& current() const { return current_; }

private:
    QString home_;
    QWidget& window_;
    QString current_;
};
