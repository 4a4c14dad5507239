/*
 * Implements locking, unlocking, desktop lock and notices. The click handlers check the selection.
 * They then either open TLockf or TMessageF, which call back into lock, timedLock, unlock or
 * notice, or they send directly. Every handler runs inside runGuarded, so an exception ends as a
 * box. The send helpers build one envelope and loop over the selected seats with the Sleep1 pause;
 * the lock helpers set each seat's icon through the before hook as the loop reaches it.
 */
#include "LockCommands.h"

#include "TLockf.h"
#include "TMessageF.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

namespace W = CommandWords;
using CommandEnvelope::build;
using Rule = ClassroomLinks::SelectionRule;

LockCommands::LockCommands(CommandContext& context) : context_(context) {}

void LockCommands::SpeedButton7Click() {
    runGuarded(context_.dialogs, [this] {
        // Returns without a window when the selection rule is not met; notices use AnyNotice
        // instead.
        if (!context_.links.RequireSelection(Rule::Any)) return;
        TLockf window(*this, context_.windowParent);
        context_.runModal(window);
    });
}

void LockCommands::SpeedButton8Click() {
    runGuarded(context_.dialogs, [this] {
        if (!context_.links.RequireSelection(Rule::Any)) return;
        // A refused confirmation sends nothing and leaves the icons as they are.
        if (!context_.dialogs.confirm(QStringLiteral("是否要强制解锁学生系统！"), QStringLiteral("提示信息")))
            return;
        unlock();
    });
}

void LockCommands::SpeedButton5Click() {
    runGuarded(context_.dialogs, [this] {
        if (!context_.links.RequireSelection(Rule::AnyNotice)) return;
        TMessageF window(*this, context_.windowParent);
        context_.runModal(window);
    });
}

void LockCommands::MenuItem13Click() {
    runGuarded(context_.dialogs,
               [this] { desktopCommand(W::DesktopLock(), QStringLiteral("桌面锁定完成！")); });
}

void LockCommands::MenuItem14Click() {
    runGuarded(context_.dialogs,
               [this] { desktopCommand(W::DesktopUnlock(), QStringLiteral("桌面解锁完成！")); });
}

// The completion box appears only after SendToSelected returns. A throwing send skips it, and
// runGuarded reports the error instead.
void LockCommands::desktopCommand(const QByteArray& word, const QString& done) {
    if (!context_.links.RequireSelection(Rule::Any)) return;
    context_.links.SendToSelected(build(word));
    context_.dialogs.message(done);
}

int LockCommands::lock(const QByteArray& text) {
    ClassroomLinks::LoopOptions o;
    o.pause = ClassroomLinks::SeatPause::Sleep1;
    // The icon is set as the loop reaches each seat, so the seats before a failing one already
    // show Locked.
    o.before = [this](int k) { context_.roster.setIcon(k, SeatIcon::Locked); };
    return context_.links.SendToSelected(build(W::LockStudent(), text), o);
}

int LockCommands::timedLock(const QByteArray& minutesField, const QByteArray& text) {
    ClassroomLinks::LoopOptions o;
    o.pause = ClassroomLinks::SeatPause::Sleep1;
    o.before = [this](int k) { context_.roster.setIcon(k, SeatIcon::LockScheduled); };
    // The five-byte minutes field goes first, followed directly by the text, in one payload, e.g.
    // "   10" then the lock message.
    return context_.links.SendToSelected(build(W::TimedLock(), minutesField + text), o);
}

int LockCommands::unlock() {
    ClassroomLinks::LoopOptions o;
    o.pause = ClassroomLinks::SeatPause::Sleep1;
    o.before = [this](int k) { context_.roster.setIcon(k, SeatIcon::Online); };
    // Every addressed seat is set back to Online, whatever icon it showed before.
    return context_.links.SendToSelected(build(W::UnlockStudent()), o);
}

int LockCommands::notice(const QByteArray& text) {
    ClassroomLinks::LoopOptions o;
    o.pause = ClassroomLinks::SeatPause::Sleep1;
    // Notices leave the seat icons untouched.
    return context_.links.SendToSelected(build(W::TeacherNotice(), text), o);
}
