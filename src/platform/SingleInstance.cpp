#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString SingleInstance::defaultLockPath() {
    const QByteArray env = qgetenv("TEACHER_LOCK_FILE");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    const QFileInfo runLock(QStringLiteral("/run/lock"));
    if (runLock.isDir() && runLock.isWritable()) return QStringLiteral("/run/lock/teacher-console.lock");
    return QDir::tempPath() + QStringLiteral("/teacher-console.lock");
}

SingleInstance::SingleInstance(const QString& lockPath) {
    fd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        acquired_ = true;
        return;
    }
    int rc;
    do {
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    acquired_ = rc == 0;
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) ::close(fd_);
}
