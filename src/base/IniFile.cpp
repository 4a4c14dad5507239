/*
 * Reads and rewrites INI text line by line without building a model. lookup() and update() are
 * pure functions on the file content, and readString(), readInteger() and the write functions wrap
 * them with a file read and an atomic replace through writeFileAtomically(). Both pure functions
 * consider only the first section whose name matches, and names compare without regard to ASCII
 * case. update() keeps every line it does not change as it was, but it rejoins all lines with one
 * chosen terminator.
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

QByteArray trimBlanks(QByteArray s) {
    qsizetype b = 0, e = s.size();
    // Only spaces and tabs count as blanks, plus a trailing '\r', which is stricter than
    // gbk::trim.
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.mid(b, e - b);
}

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Splits into lines without their terminators ("\n", "\r\n" or a lone "\r").
QList<QByteArray> splitLines(const QByteArray& content) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (content[i] == '\n' || content[i] == '\r') {
            lines.append(content.mid(start, i - start));
            // "\r\n" counts as one terminator. For example, "a\r\nb" gives two lines, while
            // "a\n\rb" gives three with an empty middle line.
            if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // A last line without a terminator is kept; content that ends in a terminator adds no empty
    // last line.
    if (start < content.size()) lines.append(content.mid(start));
    return lines;
}

// A section header line "[name]"; returns false for any other line.
bool sectionName(const QByteArray& line, QByteArray* name) {
    const QByteArray t = trimBlanks(line);
    if (t.size() < 2 || t.front() != '[') return false;
    // Text after the first ']' is ignored, so "[Class] ; note" names Class.
    const qsizetype close = t.indexOf(']');
    if (close < 0) return false;
    *name = trimBlanks(t.mid(1, close - 1));
    return true;
}

bool keyValue(const QByteArray& line, QByteArray* key, QByteArray* value) {
    const qsizetype eq = line.indexOf('=');
    // A line with no '=', or one that starts with '=', is not a key; a key starting with ';' is a
    // comment.
    if (eq <= 0) return false;
    *key = trimBlanks(line.left(eq));
    *value = trimBlanks(line.mid(eq + 1));
    return !key->isEmpty() && !key->startsWith(';');
}

QByteArray firstLine(const QByteArray& v) {
    qsizetype cut = v.size();
    for (qsizetype i = 0; i < v.size(); ++i)
        if (v[i] == '\r' || v[i] == '\n') {
            cut = i;
            break;
        }
    return v.left(cut);
}

} // namespace

QByteArray IniFile::lookup(const QByteArray& content, const QByteArray& section, const QByteArray& key,
                           bool* found) {
    *found = false;
    bool inSection = false;
    bool sectionSeen = false;
    for (const QByteArray& line : splitLines(content)) {
        QByteArray name;
        if (sectionName(line, &name)) {
            // Only the first section of a name counts, like the platform reader.
            if (inSection) return {};
            // sectionSeen keeps a later section of the same name from matching. For example, with
            // "[A] x=1 [B] [A] y=2", looking up A/y finds nothing, because the search returns at
            // [B].
            inSection = !sectionSeen && sameName(name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        QByteArray k, v;
        if (inSection && keyValue(line, &k, &v) && sameName(k, key)) {
            *found = true;
            // The first matching key wins; later lines with the same key are never read.
            return v;
        }
    }
    return {};
}

QByteArray IniFile::update(const QByteArray& content, const QByteArray& section,
                           const QList<Entry>& entries) {
    // Keeps CRLF when the file has it, and uses CRLF for content with no line feed at all, such as
    // a new empty file; a file with only bare LF stays LF.
    const QByteArray eol = content.contains("\r\n") || !content.contains('\n') ? "\r\n" : "\n";
    QList<QByteArray> lines = splitLines(content);
    // done makes each entry replace at most one line, so only the first occurrence of a key in the
    // section changes.
    QList<bool> done(entries.size(), false);

    qsizetype sectionStart = -1, sectionEnd = -1; // [start, end) of the first matching section's body
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray name;
        if (sectionName(lines[i], &name)) {
            if (sectionStart >= 0) {
                sectionEnd = i;
                break;
            }
            // Only the first matching section is edited; the next header found after it sets
            // sectionEnd.
            if (sameName(name, section)) sectionStart = i + 1;
            continue;
        }
        QByteArray k, v;
        if (sectionStart >= 0 && keyValue(lines[i], &k, &v)) {
            for (qsizetype e = 0; e < entries.size(); ++e) {
                if (!done[e] && sameName(k, entries[e].first)) {
                    // Keep the key's spelling in the file; replace the value.
                    lines[i] = lines[i].left(lines[i].indexOf('=') + 1) + firstLine(entries[e].second);
                    done[e] = true;
                    break;
                }
            }
        }
    }
    QList<QByteArray> added;
    for (qsizetype e = 0; e < entries.size(); ++e)
        if (!done[e]) added.append(entries[e].first + '=' + firstLine(entries[e].second));
    if (sectionStart < 0) {
        // A missing section is appended at the end, after one blank separator line unless the file
        // already ends with a blank line.
        if (!lines.isEmpty() && !trimBlanks(lines.back()).isEmpty()) lines.append(QByteArray());
        lines.append('[' + section + ']');
        lines.append(added);
    } else {
        if (sectionEnd < 0) sectionEnd = lines.size();
        // New keys go after the section's last non-blank line.
        qsizetype at = sectionEnd;
        // For example, a section whose keys are followed by two blank lines before the next header
        // gets its new keys right after the last key, and the blank lines stay as separators.
        while (at > sectionStart && trimBlanks(lines[at - 1]).isEmpty())
            --at;
        for (qsizetype a = 0; a < added.size(); ++a)
            lines.insert(at + a, added[a]);
    }
    // The result always ends with a terminator, even when the input did not.
    return lines.join(eol) + eol;
}

QByteArray IniFile::readString(const QByteArray& section, const QByteArray& key,
                               const QByteArray& def) const {
    QFile f(path_);
    // A missing or unreadable file behaves like a missing key.
    if (!f.open(QIODevice::ReadOnly)) return def;
    bool found = false;
    const QByteArray v = lookup(f.readAll(), section, key, &found);
    return found ? v : def;
}

int IniFile::readInteger(const QByteArray& section, const QByteArray& key, int def) const {
    bool ok = false;
    // A missing key gives an empty string, which fails the parse and so also gives def.
    const int v = readString(section, key).toInt(&ok, 10);
    return ok ? v : def;
}

bool IniFile::writeString(const QByteArray& section, const QByteArray& key, const QByteArray& value) const {
    return writeStrings(section, {{key, value}});
}

bool IniFile::writeStrings(const QByteArray& section, const QList<Entry>& entries) const {
    QByteArray content;
    QFile f(path_);
    // A missing file starts from empty content, so update() creates the section; an existing file
    // that cannot be read is left as it is.
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) {
            lastError_ = f.errorString();
            return false;
        }
        content = f.readAll();
        f.close();
    }
    // A successful write returns an empty text, which also clears any earlier error.
    lastError_ = writeFileAtomically(path_, update(content, section, entries));
    return lastError_.isEmpty();
}

QString writeFileAtomically(const QString& path, const QByteArray& data) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return out.errorString();
    if (out.write(data) != data.size()) {
        // Discards the temporary file, so commit() is never reached with partial data.
        out.cancelWriting();
        return out.errorString();
    }
    if (!out.commit()) return out.errorString();
    return {};
}
