/*
 * Edits, saves and checks the student roster kept in the STUDENT section of the ini file. seatKeys
 * turns one seat into its five keys, numbered from 1, and both saveSeat and saveRoster write them.
 * The information and fast-setup windows call back into this class. After the information window
 * saves, or after fast setup closes either way, sendRelogin opens the class channel and broadcasts
 * the re-login request. Before that, afterFastSetup marks every seat Offline and closes its link.
 */
#include "StudentInfo.h"

#include "TFastShef.h"
#include "TSxinxiF.h"
#include "base/IniFile.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QThread>

namespace {
// Keys are numbered n, one above the seat index: seat 0 gives computer1, IP1, student1, memo1 and
// mac1.
QList<IniFile::Entry> seatKeys(const SeatInfo& s, int n) {
    const QByteArray number = QByteArray::number(n);
    return {{"computer" + number, s.computer},
            {"IP" + number, s.ip},
            {"student" + number, s.student},
            {"memo" + number, s.memo},
            {"mac" + number, s.mac}};
}
} // namespace

StudentInfo::StudentInfo(CommandContext& context)
    : pause([](int ms) { QThread::msleep(ulong(qMax(ms, 0))); }), context_(context) {}

void StudentInfo::ListView1DblClick() {
    runGuarded(context_.dialogs, [this] {
        StudentRoster& roster = context_.roster;
        if (roster.selectionCount() != 1) return;
        int seat = -1;
        // The loop stops at the first selected seat, which is the only one since the count is 1.
        for (int k = 0; k < roster.seatCount() && seat < 0; ++k)
            if (roster.isSelected(k)) seat = k;
        if (seat < 0) return;
        roster.currentSeat = seat;
        TSxinxiF window(*this, seat, context_.windowParent);
        context_.runModal(window);
        // Only a window that reports saved triggers the re-login request.
        if (window.saved) sendRelogin();
    });
}

void StudentInfo::sendRelogin() {
    // The request must go out even without auto-login (the class channel is
    // then closed); a channel that cannot open is reported like any send.
    context_.links.openClassChannel();
    context_.links.broadcast(CommandEnvelope::build(CommandWords::Relogin()));
}

QString StudentInfo::saveSeat(int seat) const {
    const IniFile ini(context_.iniPath);
    if (!ini.writeStrings("STUDENT", seatKeys(context_.roster.info(seat), seat + 1)))
        return QStringLiteral("学生信息没有保存到teacher.ini：%1").arg(ini.lastError());
    return {};
}

QString StudentInfo::saveRoster() const {
    QList<IniFile::Entry> keys;
    for (int k = 0; k < context_.roster.seatCount(); ++k)
        keys += seatKeys(context_.roster.info(k), k + 1);
    const IniFile ini(context_.iniPath);
    if (!ini.writeStrings("STUDENT", keys))
        return QStringLiteral("学生信息没有保存到teacher.ini：%1").arg(ini.lastError());
    return {};
}

void StudentInfo::MenuItem21Click() {
    runGuarded(context_.dialogs, [this] {
        const QString failed = saveRoster();
        if (failed.isEmpty())
            context_.dialogs.message(QStringLiteral("所有学生的信息保存完成！"));
        else
            context_.dialogs.error(failed);
    });
}

void StudentInfo::MenuItem30Click() {
    runGuarded(context_.dialogs, [this] {
        const StudentRoster& roster = context_.roster;
        for (int j = 0; j < roster.seatCount(); ++j)
            for (int i = j + 1; i < roster.seatCount(); ++i) {
                const QByteArray& name = roster.info(j).computer;
                // Seats never named are not duplicates: a new class would raise a box per pair.
                if (name.isEmpty() || name != roster.info(i).computer) continue;
                context_.dialogs.message(QStringLiteral("%1与%2的计算机名称相同！").arg(j + 1).arg(i + 1));
            }
        // This closing message is shown after the loop, whatever pairs were reported.
        context_.dialogs.message(QStringLiteral("恭喜！没有再发现计算机名相同！"));
    });
}

void StudentInfo::MenuItem19Click() {
    runGuarded(context_.dialogs, [this] {
        {
            TFastShef window(*this, context_.windowParent);
            context_.runModal(window);
        }
        afterFastSetup();
    });
}

void StudentInfo::afterFastSetup() {
    StudentRoster& roster = context_.roster;
    const QString failed = saveRoster();
    if (failed.isEmpty())
        context_.dialogs.message(QStringLiteral("所有学生的信息保存完成！"));
    else
        context_.dialogs.error(failed);
    for (int k = 0; k < roster.seatCount(); ++k) {
        roster.setIcon(k, SeatIcon::Offline);
        context_.links.link(k).Close();
    }
    pause(5);
    sendRelogin();
}
