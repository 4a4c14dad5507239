#pragma once
// FileShares through Samba user shares (`net usershare`). The hidden "$"
// name works as on Windows; guests read through smbd's guest account.
// configFile: an smb.conf to pass to every call (tests use a private one with
// its own usershare folder); empty: the machine's.
#include "platform/FileShares.h"

class SambaUserShares : public FileShares {
public:
    explicit SambaUserShares(QString configFile = {}, QString netProgram = QStringLiteral("net"))
        : config_(std::move(configFile)), net_(std::move(netProgram)) {}

    QString add(const QString& name, const QString& folder) override;
    QString remove(const QString& name) override;
    QStringList list() override;

    static constexpr int ToolTimeoutMs = 10000;

private:
    // Runs net with args; returns the exit code (-1 when it did not run) and its output.
    int run(const QStringList& args, QString* output) const;

    QString config_;
    QString net_;
};
