// ScreenBroadcast: choosing a mode, the settings window's start and the
// start sequence.
#include "ScreenBroadcast.h"

#include "platform/Dialogs.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "protocol/TEventSocket.h"
#include "protocol/Waits.h"
#include "roster/StudentRoster.h"

#include <QTimer>

namespace broadcast {

namespace W = CommandWords;
using CommandEnvelope::build;

// Both menu entries run through guarded, so a failure inside prepare is shown in the application's
// box instead of leaving the Qt loop.
void ScreenBroadcast::CustomItem7Click() {
    guarded([this] { prepare(NormalBroadcast); });
}

void ScreenBroadcast::CustomItem8Click() {
    guarded([this] { prepare(ClassBroadcast); });
}

// The end markers go out on the class channel and the seed reports come in on
// the inbox; without auto-login neither is open yet.
void ScreenBroadcast::openClassChannels() {
    const ClassroomLinks::OpenedChannels opened = links_.openClassChannels();
    // The flags are ORed, so a channel this broadcast opened earlier stays marked as its own even
    // when this call finds it already open; closeOwnedClassChannels closes only marked channels.
    openedClassChannel_ = openedClassChannel_ || opened.classChannel;
    openedInbox_ = openedInbox_ || opened.inbox;
}

// Resets the seed and options, tells the seats what is coming, then blocks in the settings window;
// afterSettings runs on every outcome, and only startPressed (called from the window) sets
// BroadcastRunning, which decides whether the start is kept.
void ScreenBroadcast::prepare(int mode) {
    links_.FullFrameDue = false;
    BroadcastMode = mode;
    if (roster_.selectionCount() == 0) {
        if (desk.selectAll)
            desk.selectAll();
        else
            roster_.selectAll();
    }
    SeedSeat = -1;
    StartOptions = W::StartScreen();
    BroadcastRunning = false;
    PacingState = "sending";
    openClassChannels();
    // SeedSeat is overwritten on each selected online seat, so it ends on the last one: with seats
    // 2 and 5 selected and online, the seed is 5. Unselected online seats are told to pause
    // instead.
    if (mode == NormalBroadcast) {
        // The SeedMachine is the last selected online seat.
        for (int k = 0; k < roster_.seatCount(); ++k) {
            if (!roster_.isOnline(k)) continue;
            if (roster_.isSelected(k)) {
                SeedSeat = k;
                SendAndDrain(links_.link(k), build(W::ScreenBroadcast()));
            } else {
                links_.link(k).SendText(build(W::PauseService()));
            }
            pause(1);
        }
    } else {
        // In class mode the seed is the first online seat whatever the selection, and one datagram
        // on the class channel reaches every seat.
        for (int k = 0; k < roster_.seatCount() && SeedSeat < 0; ++k)
            if (roster_.isOnline(k)) SeedSeat = k;
        SendAndDrain(links_.LWSocket1(), build(W::ScreenToAll()));
    }
    // With no settings window set, BroadcastRunning stays false and afterSettings abandons the
    // start.
    if (desk.runSettingsWindow)
        desk.runSettingsWindow(*this, mode == NormalBroadcast ? QStringLiteral("普通广播")
                                                              : QStringLiteral("全体广播"));
    afterSettings();
}

void ScreenBroadcast::openSender(TEventSocket& socket, const char* group, const char* port, int blockSize) {
    if (socket.State() != wsClosed) socket.Close();
    socket.MultiCast = true;
    socket.Proto = QStringLiteral("udp");
    socket.Addr = QString::fromLatin1(group);
    socket.Port = QString::fromLatin1(port);
    socket.MultiCastIpTTL = 1;
    if (blockSize > 0) socket.SendBlockSize = blockSize;
    socket.Connect();
}

void ScreenBroadcast::afterSettings() {
    // The chunk socket is opened even for a start that is then abandoned; abandonStart closes it
    // again through closeSenders.
    openSender(*data_, "225.1.2.3", "12345", 5000);
    if (BroadcastRunning) return;
    abandonStart();
}

void ScreenBroadcast::abandonStart() {
    // Undoes what prepare sent: selected seats get the stop word and paused seats are resumed.
    if (BroadcastMode == NormalBroadcast) {
        for (int k = 0; k < roster_.seatCount(); ++k) {
            if (!roster_.isOnline(k)) continue;
            links_.link(k).SendText(build(roster_.isSelected(k) ? W::StopBroadcast() : W::ResumeService()));
        }
    } else {
        SendAndDrain(links_.LWSocket1(), build(W::StopScreenToAll()));
    }
    BroadcastRunning = false;
    closeSenders();
    closeOwnedClassChannels();
}

// Only arms the start: Timer1 fires (geSpeed + 1) seconds later, e.g. geSpeed 3 gives 4000 ms, and
// startSequence does the work.
void ScreenBroadcast::startPressed(const BroadcastSettings& settings, bool fullFrameEvery5s) {
    SlideMode = settings.HuanDeng;
    DrawMouse = settings.DrawMouse;
    Sendvoice = settings.Sendvoice;
    ChunkSize = settings.chunkSize();
    BroadcastRunning = true;
    jiantimer_->setInterval(settings.FaBaoSpeed);
    timer1_->setInterval((settings.geSpeed + 1) * 1000);
    timer1_->start();
    if (fullFrameEvery5s)
        qScreenTimer_->start(5000);
    else
        qScreenTimer_->stop();
}

QByteArray ScreenBroadcast::startCommand() const {
    return CommandEnvelope::Prefix() + StartOptions;
}

void ScreenBroadcast::Timer1Timer() {
    guarded([this] { startSequence(); });
}

void ScreenBroadcast::startSequence() {
    timer1_->stop();
    if (!BroadcastRunning) return; // stopped while the start was counting down
    // A seed whose link went down since the mode was chosen cannot pace either.
    if (SeedSeat < 0 || SeedSeat >= roster_.seatCount() || links_.link(SeedSeat).State() != wsConnected) {
        BroadcastRunning = false;
        qScreenTimer_->stop();
        dialogs_.message(QStringLiteral("没有计算机接收广播！"));
        return;
    }
    // The desktop may ask the teacher first; a refusal ends the broadcast.
    if (!grabber_.open()) {
        screenLost(grabber_.failure());
        return;
    }
    // grabber_.open may pump events while the desktop asks, so a stop may have cleared the flag by
    // now.
    if (!BroadcastRunning) return; // stopped while the desktop asked
    SendAndDrain(links_.link(SeedSeat), build(W::BroadcastSeed()));
    // In normal mode the seed is also a selected seat, so it gets the start word below right after
    // this gap.
    pause(kSeedWordGapMs);
    links_.CurrentActivity = QStringLiteral("屏幕广播");
    if (desk.hideMainWindow) desk.hideMainWindow();
    if (desk.setTrayHint) desk.setTrayHint(runningHint());
    // Rebuilt on each start in a fixed order, e.g. pointer off and voice readable give the start
    // word + "nomouse" "tcp" "sendvoice" "zip"; Sendvoice is cleared when the wave output cannot
    // be read, so the stop never calls stopVoice for a voice that was not started.
    StartOptions = W::StartScreen();
    if (!DrawMouse) StartOptions += "nomouse";
    StartOptions += "tcp";
    if (Sendvoice && desk.waveOutputReadable && desk.waveOutputReadable())
        StartOptions += "sendvoice";
    else
        Sendvoice = false;
    StartOptions += "zip";
    // Kept on the links so a seat that connects late is told the same options.
    links_.BroadcastPointer = DrawMouse;
    links_.BroadcastVoice = Sendvoice;
    if (BroadcastMode == NormalBroadcast) {
        ClassroomLinks::LoopOptions each;
        each.pause = ClassroomLinks::SeatPause::DrainSleep1;
        links_.SendToSelected(startCommand(), each);
    } else {
        SendAndDrain(links_.LWSocket1(), startCommand());
    }
    pause(100);
    openSender(*hook_, "225.1.2.4", "999", 0);
    openSender(*header_, "225.1.2.5", "518", 0);
    // The hook is enabled only when the pointer is not drawn into the frames.
    if (!DrawMouse && desk.enableMouseHook) desk.enableMouseHook();
    if (SlideMode && desk.registerSlideKey) desk.registerSlideKey();
    if (Sendvoice && desk.startVoice) desk.startVoice();
    sender_.DrawMouse = DrawMouse;
    sender_.ChunkSize = ChunkSize;
    // Cleared because the first full frame goes out just below; a due flag left set would send a
    // second one at the first poll.
    links_.FullFrameDue = false;
    sender_.kvt_savescreen(true);
    emit started();
}

} // namespace broadcast
