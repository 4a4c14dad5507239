#pragma once
// The machine's network shares, as far as the console makes and removes
// them: a folder shared read-only to guests under a name. Main thread; the
// calls block until the share tool has answered (bounded).
#include <QString>
#include <QStringList>

class FileShares {
public:
    virtual ~FileShares() = default;
    // Shares folder (absolute, no trailing separator) read-only, guests allowed,
    // no user limit, empty comment. Empty on success, else the reason.
    virtual QString add(const QString& name, const QString& folder) = 0;
    // Removes the share; empty when it is gone (or was not there), else the reason.
    virtual QString remove(const QString& name) = 0;
    // The names of the shares that exist now (the tool may change their case).
    virtual QStringList list() = 0;
};
