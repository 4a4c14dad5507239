#pragma once
// teacher.ini access: an INI text file in GBK. Section and key names compare
// case-insensitively (ASCII). Every call opens, reads or writes, and closes
// the file; nothing is cached. Values are GBK bytes.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class IniFile {
public:
    using Entry = QPair<QByteArray, QByteArray>; // key, value

    explicit IniFile(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }

    // The value of the first matching key in the first matching section,
    // trimmed of surrounding blanks; def when the section or key is missing.
    QByteArray readString(const QByteArray& section, const QByteArray& key, const QByteArray& def = {}) const;
    // A decimal integer (optional sign, blanks around it allowed); def when the
    // key is missing or its value is not entirely a number in int range.
    int readInteger(const QByteArray& section, const QByteArray& key, int def) const;

    // Writes key=value, keeping every other line of the file as it was. A value
    // keeps only its first line: a line break would start new keys in the file.
    // The file is replaced atomically (temporary file + rename), so a failed
    // write leaves the old file intact. Returns false when it could not write.
    bool writeString(const QByteArray& section, const QByteArray& key, const QByteArray& value) const;
    // Several keys of one section in one atomic write.
    bool writeStrings(const QByteArray& section, const QList<Entry>& entries) const;

    // Text of the last failed write, for the message shown to the user.
    QString lastError() const { return lastError_; }

    // The pure parts, exposed for tests and fuzzing.
    static QByteArray lookup(const QByteArray& content, const QByteArray& section, const QByteArray& key,
                             bool* found);
    static QByteArray update(const QByteArray& content, const QByteArray& section,
                             const QList<Entry>& entries);

private:
    QString path_;
    mutable QString lastError_;
};

// Writes data to path through a temporary file in the same folder and a
// rename, so readers never see a half-written file. Returns an error text,
// empty on success.
QString writeFileAtomically(const QString& path, const QByteArray& data);
