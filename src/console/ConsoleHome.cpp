#include "ConsoleHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TEACHER_RESOURCES_FROM_PROGRAM
#define TEACHER_RESOURCES_FROM_PROGRAM "../share/teacher"
#endif

namespace ConsoleHome {
namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes down why a step failed; keeps the first failure.
struct Outcome {
    QString reason;
    bool failed(const QString& path, int error) {
        if (reason.isEmpty()) reason = path + QStringLiteral(": ") + systemText(error);
        return false;
    }
};

bool syncFolder(const QString& path, Outcome& out) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out.failed(path, errno);
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync a folder
    const int error = errno;
    ::close(fd);
    return ok || out.failed(path, error);
}

bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Copies one regular file, synced to disk. The copy belongs to the user:
// readable and writable by the owner (the installed files are read-only to
// the user), executable when the source is.
bool copyFile(const QString& from, const QString& to, mode_t sourceMode, Outcome& out) {
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return out.failed(from, errno);
    const mode_t mode = (sourceMode & S_IXUSR) ? 0700 : 0600;
    const int dst = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (dst < 0) {
        const int error = errno;
        ::close(in);
        return out.failed(to, error);
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = out.failed(from, errno);
            break;
        }
        if (n == 0) break;
        if (!writeAll(dst, buffer, n)) {
            ok = out.failed(to, errno);
            break;
        }
    }
    if (ok && ::fsync(dst) != 0) ok = out.failed(to, errno);
    if (::close(dst) != 0 && ok) ok = out.failed(to, errno);
    ::close(in);
    return ok;
}

// Copies the tree under from into the existing folder to. Links are
// followed; anything that is neither a folder nor a regular file (a dangling
// link, a pipe) fails the copy rather than leaving a home without it.
bool copyTree(const QString& from, const QString& to, int depth, Outcome& out) {
    if (depth > 16) return out.failed(from, ELOOP);
    const QDir source(from);
    const QStringList names =
        source.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString src = from + QLatin1Char('/') + name;
        const QString dst = to + QLatin1Char('/') + name;
        struct stat st;
        if (::stat(native(src).constData(), &st) != 0) return out.failed(src, errno);
        if (S_ISDIR(st.st_mode)) {
            if (::mkdir(native(dst).constData(), 0700) != 0) return out.failed(dst, errno);
            if (!copyTree(src, dst, depth + 1, out) || !syncFolder(dst, out)) return false;
        } else if (S_ISREG(st.st_mode)) {
            if (!copyFile(src, dst, st.st_mode, out)) return false;
        } else {
            return out.failed(src, EINVAL);
        }
    }
    return true;
}

// mkdir -p with the system's reason on failure; new folders are private.
bool makePath(const QString& path, Outcome& out) {
    struct stat st;
    if (::stat(native(path).constData(), &st) == 0) return S_ISDIR(st.st_mode) || out.failed(path, ENOTDIR);
    if (errno != ENOENT) return out.failed(path, errno);
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !makePath(parent, out)) return false;
    if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST) return out.failed(path, errno);
    return true;
}

// Adds what the home lacks from the resources (a launcher of a newer
// version, a teacher.ini removed by hand); nothing that is there is touched.
// Each file appears whole: copied beside its place, then renamed into it.
bool completeTree(const QString& from, const QString& to, int depth, Outcome& out) {
    if (depth > 16) return out.failed(from, ELOOP);
    const QStringList names = QDir(from).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString src = from + QLatin1Char('/') + name;
        const QString dst = to + QLatin1Char('/') + name;
        struct stat st, have;
        if (::stat(native(src).constData(), &st) != 0) return out.failed(src, errno);
        const bool exists = ::lstat(native(dst).constData(), &have) == 0;
        if (S_ISDIR(st.st_mode)) {
            if (!exists && ::mkdir(native(dst).constData(), 0700) != 0) return out.failed(dst, errno);
            if ((!exists || S_ISDIR(have.st_mode)) && !completeTree(src, dst, depth + 1, out)) return false;
        } else if (S_ISREG(st.st_mode) && !exists) {
            const QString part = dst + QStringLiteral(".part");
            ::unlink(native(part).constData()); // left by an interrupted start
            if (!copyFile(src, part, st.st_mode, out)) return false;
            if (::rename(native(part).constData(), native(dst).constData()) != 0)
                return out.failed(dst, errno);
        }
    }
    return true;
}

// An existing home has to be a writable folder; what it lacks is added.
Failure checkExisting(const QString& folder, const struct stat& st, const QString& resources) {
    if (!S_ISDIR(st.st_mode)) return {folder, systemText(ENOTDIR)};
    if (::access(native(folder).constData(), W_OK | X_OK) != 0) return {folder, systemText(errno)};
    Outcome out;
    if (!resources.isEmpty() && !completeTree(resources, folder, 0, out)) return {folder, out.reason};
    return {};
}

// Copies of a fill that was killed half-way are never taken for a home;
// they are removed at the next start.
void removeStaleFills(const QString& parent, const QString& homeName) {
    const QStringList stale = QDir(parent).entryList({QLatin1Char('.') + homeName + QStringLiteral(".new-*")},
                                                     QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : stale)
        QDir(parent + QLatin1Char('/') + name).removeRecursively();
}

// Moves the complete copy under the home's name in one step, refusing to
// replace a home that appeared meanwhile. File systems without the
// no-replace flag (NFS, eCryptfs) get a plain rename, which still refuses a
// home that is not empty.
int renameIntoPlace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : (errno == ENOTEMPTY ? EEXIST : errno);
}

} // namespace

QString resourcesFromProgram() {
    return QStringLiteral(TEACHER_RESOURCES_FROM_PROGRAM);
}

QString installedResources(const QString& programDir) {
    const QFileInfo resources(programDir + QLatin1Char('/') + resourcesFromProgram());
    return resources.isDir() ? resources.canonicalFilePath() : QString();
}

QString userHome() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    const QString dataHome =
        QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/teacher"));
}

Choice choose(const QString& programDir, const QString& homeOption) {
    const QString resources = installedResources(programDir);
    if (!homeOption.isEmpty()) return {homeOption, resources};
    if (resources.isEmpty()) return {programDir, {}};
    return {userHome(), resources};
}

Failure prepare(const QString& folder, const QString& resources) {
    const QString home = QFileInfo(folder).absoluteFilePath();
    const QString parent = QFileInfo(home).absolutePath();
    if (!resources.isEmpty()) removeStaleFills(parent, QFileInfo(home).fileName());
    struct stat st;
    if (::stat(native(home).constData(), &st) == 0) return checkExisting(folder, st, resources);
    if (errno != ENOENT) return {folder, systemText(errno)};

    Outcome out;
    if (!makePath(parent, out)) return {folder, out.reason};
    QByteArray pattern = native(parent + QStringLiteral("/.") + QFileInfo(home).fileName() + ".new-XXXXXX");
    if (!::mkdtemp(pattern.data())) return {folder, parent + QStringLiteral(": ") + systemText(errno)};
    const QString filling = QFile::decodeName(pattern);

    if (!copyTree(resources, filling, 0, out) || !syncFolder(filling, out)) {
        QDir(filling).removeRecursively();
        // Name the file as it would have been in the home, not in the copy that is gone.
        return {folder, out.reason.replace(filling, home)};
    }
    // The complete copy appears under the home's name in one step. Someone
    // else's home that appeared meanwhile wins and is left alone.
    if (const int error = renameIntoPlace(pattern, native(home))) {
        QDir(filling).removeRecursively();
        if (error == EEXIST && ::stat(native(home).constData(), &st) == 0)
            return checkExisting(folder, st, resources);
        return {folder, systemText(error)};
    }
    syncFolder(parent, out); // the fill is complete either way; this only hastens it to disk
    return {};
}

QString messageText(const Failure& failure) {
    return QStringLiteral("无法建立或写入主文件夹：\n%1\n原因：%2\n请检查这个文件夹，或用 --home "
                          "指定另一个文件夹，然后重新启动程序。")
        .arg(QDir::toNativeSeparators(failure.folder), failure.reason);
}

QString errorLine(const Failure& failure) {
    return QStringLiteral("teacher: cannot make or write the home folder %1: %2")
        .arg(failure.folder, failure.reason);
}

} // namespace ConsoleHome
