#pragma once
// A Samba of the test's own: a private smb.conf, usershare folder and state
// folders in a temporary directory, and (optionally) an smbd on one address
// of the current namespace. Nothing of the machine's Samba is read or
// changed; stop() (and the destructor) end smbd by its PID and remove the
// folder with every share made in it. smbd dies with the test process too.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateSamba {
public:
    // Writes the configuration; false (with error()) when the folder cannot be made.
    // maxShares 0 switches user shares off (the share tool then refuses).
    bool prepare(int maxShares = 10);
    // Starts smbd on address:445 and waits until it accepts; false with error().
    bool startServer(const QString& address);
    void stop();
    ~PrivateSamba() { stop(); }

    QString config() const { return dir_.filePath(QStringLiteral("smb.conf")); }
    // A folder readable by the guest account, for films.
    QString filmsDir() const { return dir_.filePath(QStringLiteral("films")); }
    // `net usershare list` with this configuration.
    QStringList listShares() const;
    QString error() const { return error_; }
    static bool toolsPresent();

private:
    QTemporaryDir dir_{QStringLiteral("/tmp/teacher-smb-XXXXXX")};
    QProcess smbd_;
    QString error_;
};
