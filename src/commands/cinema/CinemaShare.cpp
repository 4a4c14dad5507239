#include "CinemaShare.h"

#include "platform/FileShares.h"

#include <QThread>

CinemaShare::CinemaShare(FileShares& shares, std::function<void(int ms)> pause)
    : shares_(shares), pause_(std::move(pause)) {
    if (!pause_) pause_ = [](int ms) { QThread::msleep(ulong(ms)); };
    // A share of an earlier run that ended without removing it.
    shares_.remove(name());
}

CinemaShare::~CinemaShare() {
    if (!sharedFolder_.isEmpty()) unshare();
}

QString CinemaShare::shareFolder(const QString& folder) {
    if (folder == sharedFolder_) return {};
    shares_.remove(name());
    sharedFolder_.clear();
    pause_(100);
    QString path = folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Linux paths keep their case: an upper-cased folder would be another folder.
    const QString error = shares_.add(name(), path);
    if (error.isEmpty()) sharedFolder_ = folder;
    return error;
}

QString CinemaShare::unshare() {
    sharedFolder_.clear();
    return shares_.remove(name());
}

QByteArray CinemaShare::uncPath(const QByteArray& computer, const QByteArray& fileName) {
    return "\\\\" + computer + "\\" + name().toLatin1() + "\\" + fileName;
}
