#include "StudentReply.h"

#include "CommandEnvelope.h"
#include "CommandWords.h"
#include "base/Gbk.h"
#include "base/TeacherError.h"

#include <limits>

using namespace CommandEnvelope;
namespace W = CommandWords;

StudentReply StudentReply::parse(const QByteArray& message) {
    StudentReply r;
    if (!hasPrefix(message)) return r;
    const QByteArray b = body(message);
    if (startsWithWord(b, W::RaiseHand())) {
        r.kind = Kind::RaiseHand;
        r.ip = argument(message);
    } else if (int p = int(message.indexOf(W::RollCall(), PrefixSize)); p >= 0) {
        r.kind = Kind::RollCall;
        r.ip = message.mid(PrefixSize, p - PrefixSize);
        r.text = message.mid(p + W::RollCall().size());
    } else if (startsWithWord(b, W::ListProcesses())) {
        r.kind = Kind::ProcessList;
        // Lines end in CR LF, CR or LF; a trailing break starts no entry.
        const QByteArray list = argument(message);
        qsizetype start = 0;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i] != '\r' && list[i] != '\n') continue;
            r.lines.append(list.mid(start, i - start));
            if (list[i] == '\r' && i + 1 < list.size() && list[i + 1] == '\n') ++i;
            start = i + 1;
        }
        if (start < list.size()) r.lines.append(list.mid(start));
    } else if (startsWithWord(b, W::ScreenMonitor())) {
        r.kind = Kind::ScreenPicture;
        r.text = argument(message);
    } else if (startsWithWord(b, W::TimedLock())) {
        r.kind = Kind::TimedLock;
        r.text = argument(message);
    } else if (startsWithWord(b, W::ScreenLength())) {
        r.kind = Kind::FrameLength;
        r.text = argument(message);
    }
    return r;
}

int StudentReply::parseCount(const QByteArray& text) {
    const QByteArray t = gbk::trim(text);
    bool ok = !t.isEmpty() && t.size() <= 10;
    for (char c : t)
        ok = ok && c >= '0' && c <= '9';
    qint64 v = ok ? t.toLongLong(&ok) : 0;
    if (!ok || v > std::numeric_limits<int>::max()) {
        // Show at most a short piece of what came from the network.
        const QString shown = gbk::toUnicode(text.left(40));
        throw TeacherError(QStringLiteral("\"%1\" is not a valid integer value").arg(shown).toStdString());
    }
    return int(v);
}
