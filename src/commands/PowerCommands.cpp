/*
 * Implements the power commands. The click handlers check the selection, then either open TGuanjif
 * or TChongQif, which call back into the immediate or timed commands, or act directly after a
 * confirmation. The immediate commands and forceQuit use the links' loop over the selected seats.
 * The timed and cancel commands walk the roster themselves and pick seats by exact icon.
 * Wake-on-LAN uses a UDP broadcast socket owned here; it is configured once and kept for later
 * calls.
 */
#include "PowerCommands.h"

#include "PowerWindow.h"
#include "WakeOnLan.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "protocol/TEventSocket.h"
#include "protocol/Waits.h"
#include "roster/StudentRoster.h"

namespace W = CommandWords;
using CommandEnvelope::build;
using Rule = ClassroomLinks::SelectionRule;

PowerCommands::PowerCommands(CommandContext& context) : context_(context), kjw_(new TEventSocket) {
    kjw_->setObjectName(QStringLiteral("KJWSocket"));
}

PowerCommands::~PowerCommands() {
    delete kjw_;
}

void PowerCommands::SpeedButton9Click() {
    runGuarded(context_.dialogs, [this] {
        if (!context_.links.RequireSelection(Rule::Any)) return;
        TGuanjif window(*this, context_.windowParent);
        context_.runModal(window);
    });
}

void PowerCommands::MenuItem36Click() {
    runGuarded(context_.dialogs, [this] {
        if (!context_.links.RequireSelection(Rule::Any)) return;
        TChongQif window(*this, context_.windowParent);
        context_.runModal(window);
    });
}

void PowerCommands::MenuItem35Click() {
    runGuarded(context_.dialogs, [this] {
        if (!context_.links.RequireSelection(Rule::Any)) return;
        if (!context_.dialogs.confirm(QStringLiteral("是否要退出学生程序！"), QStringLiteral("提示信息")))
            return;
        forceQuit();
    });
}

void PowerCommands::SpeedButton13Click() {
    runGuarded(context_.dialogs, [this] {
        if (!context_.links.RequireSelection(Rule::Any)) return;
        wake();
        context_.dialogs.message(QStringLiteral("开机信号发送完成！"));
    });
}

int PowerCommands::immediate(const QByteArray& word, bool closeLink) {
    ClassroomLinks::LoopOptions o;
    o.pause = ClassroomLinks::SeatPause::Pump1;
    // Each addressed seat is marked Offline before its send.
    o.before = [this](int k) { context_.roster.setIcon(k, SeatIcon::Offline); };
    // The bytes already sent still reach the agent: Close delivers what Send queued.
    if (closeLink) o.after = [this](int k) { context_.links.link(k).Close(); };
    return context_.links.SendToSelected(build(word), o);
}

int PowerCommands::shutDownNow() {
    return immediate(W::ShutDown(), true);
}

int PowerCommands::restartNow() {
    // Restart leaves the links open.
    return immediate(W::Restart(), false);
}

int PowerCommands::timed(const QByteArray& word, const QByteArray& minutesField, SeatIcon scheduled) {
    const QByteArray message = build(word, minutesField);
    StudentRoster& roster = context_.roster;
    int sent = 0;
    // Icons are read when the loop reaches each seat: pumping lets links close meanwhile.
    for (int k = 0; k < roster.seatCount(); ++k) {
        // Seats showing a scheduled, locked, hand-raised or offline icon are all skipped; only
        // exactly Online qualifies.
        if (!roster.isSelected(k) || roster.icon(k) != SeatIcon::Online) continue;
        context_.links.SendToSeat(k, message, ClassroomLinks::SeatPause::Pump1);
        // The icon changes only after SendToSeat returns, so a throw leaves this seat and the
        // later ones unchanged.
        roster.setIcon(k, scheduled);
        ++sent;
    }
    return sent;
}

int PowerCommands::timedShutdown(const QByteArray& minutesField) {
    return timed(W::TimedShutdown(), minutesField, SeatIcon::ShutdownScheduled);
}

int PowerCommands::timedRestart(const QByteArray& minutesField) {
    return timed(W::TimedRestart(), minutesField, SeatIcon::RestartScheduled);
}

int PowerCommands::cancelTimer(SeatIcon scheduled) {
    const QByteArray message = build(W::CancelTimer());
    StudentRoster& roster = context_.roster;
    int sent = 0;
    for (int k = 0; k < roster.seatCount(); ++k) {
        // Only seats showing the given scheduled icon get the cancel, e.g. ShutdownScheduled from
        // the shutdown window; seats scheduled for the other kind keep their timers.
        if (!roster.isSelected(k) || roster.icon(k) != scheduled) continue;
        // The default pause is used here, unlike the Pump1 pause in timed.
        context_.links.SendToSeat(k, message);
        roster.setIcon(k, SeatIcon::Online);
        ++sent;
    }
    return sent;
}

int PowerCommands::forceQuit() {
    ClassroomLinks::LoopOptions o;
    // No pause is set here, unlike the immediate commands.
    o.before = [this](int k) { context_.roster.setIcon(k, SeatIcon::Offline); };
    return context_.links.SendToSelected(build(W::LeaveClassroom()), o);
}

int PowerCommands::wake() {
    // The socket is configured only while closed; later calls reuse the open socket with its first
    // settings.
    if (kjw_->State() == wsClosed) {
        kjw_->Proto = QStringLiteral("udp");
        kjw_->Addr = QStringLiteral("255.255.255.255");
        kjw_->Port = QString::number(WakeOnLan::RemotePort);
        kjw_->LocalPort = QString::number(WakeOnLan::LocalPort);
        kjw_->SendBlockSize = 150; // a packet always leaves as one datagram
        kjw_->Connect();
    }
    // PumpFor(3) runs once before the first packet and again after each packet.
    PumpFor(3);
    StudentRoster& roster = context_.roster;
    int sent = 0;
    for (int k = 0; k < roster.seatCount(); ++k) {
        // Only selected Offline seats are woken; seats already online are skipped.
        if (!roster.isSelected(k) || roster.icon(k) != SeatIcon::Offline) continue;
        // parseMac throws on non-hexadecimal text, so the earlier seats have their packets and the
        // later ones get none.
        SendAndDrain(*kjw_, WakeOnLan::packet(WakeOnLan::parseMac(roster.info(k).mac)));
        PumpFor(3);
        ++sent;
    }
    return sent;
}
