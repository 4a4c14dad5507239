#pragma once
// The eight stored phrases of the lock and notice windows: keys Memo1..Memo8
// of one section of teacher.ini, "空信息" where a key is missing. Every call
// opens the file anew. Texts are Unicode here; GBK in the file.
#include <QString>
#include <QStringList>

class PhraseList {
public:
    static constexpr int Count = 8;
    PhraseList(QString iniPath, QByteArray section)
        : iniPath_(std::move(iniPath)), section_(std::move(section)) {}

    QStringList read() const;
    // Stores text as phrase position (1..8). Only the first line survives a
    // reload: the file holds one value per line. Returns an error text, empty
    // on success.
    QString save(int position, const QString& text) const;

private:
    QString iniPath_;
    QByteArray section_;
};
