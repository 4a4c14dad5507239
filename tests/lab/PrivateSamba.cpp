/*
 * Runs a throwaway Samba server for tests: prepare() builds a temporary tree and writes an
 * smb.conf that points every Samba directory into it. startServer() then appends the listening
 * address to that file and launches smbd under setpriv. So prepare() must succeed before
 * startServer(), and listShares() reads the same file through `net`. stop() ends the child and
 * deletes the whole tree, taking the config and every usershare with it; the destructor calls it
 * as well.
 */
#include "PrivateSamba.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <sys/stat.h>

// findExecutable with an explicit path list searches only these four system directories, not PATH;
// the first tool missing from all of them gives false.
bool PrivateSamba::toolsPresent() {
    for (const char* tool : {"net", "smbd", "smbclient", "setpriv"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                           {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
                .isEmpty())
            return false;
    return true;
}

bool PrivateSamba::prepare(int maxShares) {
    // An invalid QTemporaryDir means the directory could not be created at construction, so
    // nothing below can be written.
    if (!dir_.isValid()) {
        error_ = dir_.errorString();
        return false;
    }
    QDir d(dir_.path());
    // The guest account reads the films; smbd reads the share files as it.
    ::chmod(QFile::encodeName(d.path()).constData(), 0755);
    // These names match the directories the config below refers to; mkpath results are not
    // checked, so a failure here shows up later in smbd's own log.
    for (const char* sub : {"usershares", "lock", "state", "cache", "private", "pid", "ncalrpc", "films"})
        d.mkpath(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(filmsDir()).constData(), 0755);
    // As the samba package makes it: sticky, group-writable, readable by smbd as the guest.
    ::chmod(QFile::encodeName(d.filePath("usershares")).constData(), 01775);
    // WriteOnly truncates, so calling prepare() again replaces any earlier config, including an
    // interfaces line appended by startServer().
    QFile conf(config());
    if (!conf.open(QIODevice::WriteOnly)) {
        error_ = conf.errorString();
        return false;
    }
    const QString p = d.path();
    // Every %1 becomes the temporary path and %2 the share limit. The interfaces line is left out
    // on purpose: with bind interfaces only, smbd listens only where startServer() later says.
    conf.write(QStringLiteral("[global]\n"
                              "  server role = standalone server\n"
                              "  usershare path = %1/usershares\n"
                              "  usershare max shares = %2\n"
                              "  usershare allow guests = yes\n"
                              "  usershare owner only = no\n"
                              "  map to guest = Bad User\n"
                              "  guest account = nobody\n"
                              "  disable netbios = yes\n"
                              "  smb ports = 445\n"
                              "  bind interfaces only = yes\n"
                              "  lock directory = %1/lock\n"
                              "  state directory = %1/state\n"
                              "  cache directory = %1/cache\n"
                              "  private dir = %1/private\n"
                              "  pid directory = %1/pid\n"
                              "  ncalrpc dir = %1/ncalrpc\n"
                              "  log file = %1/log.%m\n"
                              "  load printers = no\n"
                              "  printcap name = /dev/null\n")
                   .arg(p)
                   .arg(maxShares)
                   .toUtf8());
    return true;
}

// Opening in Append mode adds one interfaces line per call; a failed open returns false without
// setting error_.
bool PrivateSamba::startServer(const QString& address) {
    QFile conf(config());
    if (!conf.open(QIODevice::Append)) return false;
    conf.write(QStringLiteral("  interfaces = %1\n").arg(address).toUtf8());
    conf.close();
    smbd_.setProcessChannelMode(QProcess::MergedChannels);
    // smbd's stdout and stderr both land in smbd.out inside the temporary tree, so stop() removes
    // the log too.
    smbd_.setStandardOutputFile(QDir(dir_.path()).filePath("smbd.out"));
    // --pdeathsig: a test that dies takes its smbd with it. smbd makes its own
    // process group: at its end it signals the whole group.
    smbd_.start(QStringLiteral("setpriv"),
                {"--pdeathsig", "KILL", "--", "smbd", "-s", config(), "-F", "--debug-stdout"});
    // This only confirms that setpriv was launched; whether smbd itself serves is checked by the
    // probe loop below.
    if (!smbd_.waitForStarted(10000)) {
        error_ = QStringLiteral("smbd: ") + smbd_.errorString();
        return false;
    }
    // Each failed round costs up to 500 ms of connect plus 100 ms of sleep, so roughly 33 probes
    // fit in the 20 s; a child that has already exited stops the wait at once.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(address, 445);
        if (probe.waitForConnected(500)) return true;
        if (smbd_.state() == QProcess::NotRunning) break;
        QThread::msleep(100);
    }
    error_ = QStringLiteral("smbd did not come up on %1:445").arg(address);
    return false;
}

// If net does not finish within 10 s, whatever it printed so far is still returned; each non-empty
// output line becomes one entry.
QStringList PrivateSamba::listShares() const {
    QProcess net;
    net.start(QStringLiteral("net"), {"-s", config(), "usershare", "list"});
    net.waitForFinished(10000);
    return QString::fromUtf8(net.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void PrivateSamba::stop() {
    // The second call, from the destructor after an explicit stop(), skips this because the child
    // is no longer running.
    if (smbd_.state() != QProcess::NotRunning) {
        smbd_.terminate(); // our child, by its PID
        if (!smbd_.waitForFinished(5000)) {
            smbd_.kill();
            smbd_.waitForFinished(2000);
        }
    }
    dir_.remove();
}
