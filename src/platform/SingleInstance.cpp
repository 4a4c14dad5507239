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
    const QByteArray path = QFile::encodeName(lockPath);
    // A lock needs only a readable file: another user's lock file (and the
    // kernel's protection of files in sticky folders) must not let a second
    // console start. Only a missing file is created.
    fd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) {
        fd_ = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0 && errno == EEXIST) fd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        // No lock can be had at all (no such folder): the console still runs.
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
