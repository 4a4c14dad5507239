#pragma once
// The hidden share "ZEZODAR$" that exposes the film's folder to the class,
// and SharedFolder, the folder it exposes now. Lives for the whole program:
// a share left by a crashed run is removed when this is created, and the
// share is removed when this is destroyed. Main thread only.
#include <QByteArray>
#include <QString>
#include <functional>

class FileShares;

class CinemaShare {
public:
    static QString name() { return QStringLiteral("ZEZODAR$"); }

    // shares outlives this object. pause: the wait between delete and create.
    explicit CinemaShare(FileShares& shares, std::function<void(int ms)> pause = {});
    ~CinemaShare();

    // The folder (with trailing separator) that is shared now; empty when none.
    const QString& SharedFolder() const { return sharedFolder_; }
    // Moves the share to folder (with trailing separator) unless it already
    // shows it. Empty on success, else the reason; SharedFolder then stays
    // empty, so the next film tries again.
    QString shareFolder(const QString& folder);
    // Empties SharedFolder and removes the share (any error is returned).
    QString unshare();

    // "\\" + computer + "\ZEZODAR$\" + file name, as GBK.
    static QByteArray uncPath(const QByteArray& computer, const QByteArray& fileName);

private:
    FileShares& shares_;
    std::function<void(int)> pause_;
    QString sharedFolder_;
};
