/*
 * Builds the participant list from the roster and sends it to the selected seats. It then shows
 * the discussion window with the same list. The console's name comes from the optional
 * computerName hook and is empty when the hook is unset.
 */
#include "Discussion.h"

#include "TTaoLunf.h"
#include "ToolContext.h"
#include "base/Gbk.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QPlainTextEdit>

using gbk::operator""_gbk;

QByteArray Discussion::participantList() const {
    const QByteArray name = context_.computerName ? context_.computerName() : QByteArray();
    QByteArray list = "教师机:"_gbk + name + "\r\n";
    const StudentRoster& roster = context_.roster;
    // Seats are indexed from 0. A seat with no student name still gets its line, e.g. ":>PC03".
    for (int k = 0; k < roster.seatCount(); ++k)
        if (roster.isSelectedOnline(k))
            list += roster.info(k).student + ":>" + roster.info(k).computer + "\r\n";
    return list;
}

void Discussion::SpeedButton6Click() {
    runGuarded(context_.dialogs, [this] {
        if (!context_.links.RequireSelection(ClassroomLinks::SelectionRule::Any)) return;
        TTaoLunf window(context_.dialogs, context_.computerName ? context_.computerName() : QByteArray(),
                        context_.windowParent);
        const QByteArray list = participantList();
        // The list stays GBK for the wire; only the memo gets the Unicode conversion.
        window.Memo1->setPlainText(gbk::toUnicode(list));
        ClassroomLinks::LoopOptions sleep1;
        sleep1.pause = ClassroomLinks::SeatPause::Sleep1;
        // The same bytes go to every selected seat, with the Sleep1 seat pause.
        context_.links.SendToSelected(CommandEnvelope::build(CommandWords::GroupDiscussion(), list), sleep1);
        // The hook runs before the modal loop, so a test can fill or close the window first.
        if (onWindow) onWindow(window);
        context_.runModal(window);
    });
}
