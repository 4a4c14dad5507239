#pragma once
// One console per machine (or per lock path). The lock is an flock(2) on a
// file: the kernel drops it when the holder exits in any way, so a crash
// never leaves a stale lock behind. The file descriptor is kept open for the
// object's life.
#include <QString>

class SingleInstance {
public:
    // The lock file: $TEACHER_LOCK_FILE when set (tests run consoles side by
    // side), else /run/lock/teacher-console.lock when writable, else one in
    // the temporary folder.
    static QString defaultLockPath();

    explicit SingleInstance(const QString& lockPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process holds the lock, false when another one does.
    // A lock file that cannot be opened at all also counts as held here: the
    // console must still start on a machine with a read-only lock folder.
    bool acquired() const { return acquired_; }

private:
    int fd_ = -1;
    bool acquired_ = false;
};
