// ScreenBroadcast: pacing by the seed's reports, the stop procedures, the
// tray stop and the recovery command.
#include "ScreenBroadcast.h"

#include "base/Gbk.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "protocol/TEventSocket.h"
#include "protocol/Waits.h"
#include "roster/StudentRoster.h"

#include <QHostAddress>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace broadcast {

namespace W = CommandWords;
using CommandEnvelope::build;

namespace {
QTimer* timerOr(QTimer* given, QObject* owner, const char* name, int ms) {
    if (given) return given;
    auto* t = new QTimer(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(ms);
    return t;
}

TEventSocket* makeSocket(QObject* owner, const char* name) {
    auto* s = new TEventSocket(owner);
    s->setObjectName(QString::fromLatin1(name));
    // Nothing is expected on a sender; drop whatever arrives.
    QObject::connect(s, &TEventSocket::OnDataAvailable, s, [s] { s->ReceiveText(); });
    return s;
}
} // namespace

ScreenBroadcast::ScreenBroadcast(StudentRoster& roster, ClassroomLinks& links, Dialogs& dialogs,
                                 QString iniPath, screen::ScreenGrabber& grabber, BroadcastTimers timers,
                                 QObject* parent)
    : QObject(parent), pause([](int ms) { QThread::msleep(ulong(std::max(ms, 0))); }), roster_(roster),
      links_(links), dialogs_(dialogs), netDialogs_(dialogs), iniPath_(std::move(iniPath)),
      data_(makeSocket(this, "WSocket")), header_(makeSocket(this, "WSocketsize")),
      hook_(makeSocket(this, "WSockethook")), transport_(*header_, *data_, links.LWSocket1()),
      sender_(grabber, transport_), grabber_(grabber) {
    grabber_.lost = [this](const QString& why) { screenLost(why); };
    timer1_ = timerOr(timers.Timer1, this, "Timer1", 3000);
    jiantimer_ = timerOr(timers.jiantimer, this, "jiantimer", 200);
    qScreenTimer_ = timerOr(timers.QScreenTimer, this, "QScreenTimer", 5000);
    paceWatch_ = new QTimer(this);
    paceWatch_->setObjectName(QStringLiteral("paceWatch"));
    paceWatch_->setSingleShot(true);
    connect(timer1_, &QTimer::timeout, this, &ScreenBroadcast::Timer1Timer);
    connect(jiantimer_, &QTimer::timeout, this, &ScreenBroadcast::jiantimerTimer);
    connect(qScreenTimer_, &QTimer::timeout, this, &ScreenBroadcast::QScreenTimerTimer);
    connect(paceWatch_, &QTimer::timeout, this, [this] { guardedNet([this] { paceTimedOut(); }); });

    transport_.onHeaderSent = [this] {
        awaitingChunkReport_ = false;
        awaitingFrameReport_ = false;
    };
    transport_.onChunkSent = [this] {
        awaitingChunkReport_ = true;
        armPaceWatch();
    };
    transport_.onEndMarkerSent = [this] {
        awaitingChunkReport_ = false;
        awaitingFrameReport_ = true;
        armPaceWatch();
    };
    // In slide mode frames are taken only on F11: no polling.
    transport_.onFrameDelay = [this] {
        if (BroadcastRunning && !SlideMode) jiantimer_->start();
    };

    // The reports are acted on from the loop, after the inbox's read event
    // has returned: the sends they start pump events, and a datagram that
    // arrives during a pump inside the socket's own read event is not
    // announced again, which stalled the pacing now and then.
    links_.onBroadcastReceived = [this] { queueReport(&ScreenBroadcast::ChunkReceived); };
    links_.onContinueBroadcast = [this] { queueReport(&ScreenBroadcast::FrameReported); };
}

ScreenBroadcast::~ScreenBroadcast() {
    links_.onBroadcastReceived = nullptr;
    links_.onContinueBroadcast = nullptr;
    for (TEventSocket* s : {data_, header_, hook_})
        s->disconnect();
}

QString ScreenBroadcast::runningHint() {
    return QStringLiteral("屏幕广播（注意：单击图标结束广播）");
}

QString ScreenBroadcast::idleHint() {
    return QStringLiteral("devover");
}

void ScreenBroadcast::guarded(const std::function<void()>& handler) {
    runGuarded(dialogs_, handler);
}

void ScreenBroadcast::guardedNet(const std::function<void()>& handler) {
    runGuarded(netDialogs_, handler);
}

void ScreenBroadcast::setPaceTimeout(int firstMs, int maxMs) {
    paceFirstMs_ = paceNextMs_ = std::max(firstMs, 1);
    paceMaxMs_ = std::max(maxMs, paceFirstMs_);
}

// ---- pacing ------------------------------------------------------------------

// Reports count only from the SeedMachine. The sender is unknown when the
// inbox could not tell (a loopback-only network) or the seat has no address.
void ScreenBroadcast::queueReport(void (ScreenBroadcast::*report)()) {
    const QHostAddress from = links_.LWSocket().lastSender();
    QMetaObject::invokeMethod(
        this,
        [this, report, from] {
            reportSender_ = from;
            (this->*report)();
            reportSender_.clear();
        },
        Qt::QueuedConnection);
}

bool ScreenBroadcast::fromSeed() const {
    const QHostAddress& from = reportSender_;
    if (from.isNull() || from == QHostAddress(QHostAddress::AnyIPv4)) return true;
    if (SeedSeat < 0 || SeedSeat >= roster_.seatCount()) return true;
    const QByteArray ip = roster_.info(SeedSeat).ip;
    if (ip.isEmpty()) return true;
    return QHostAddress(QString::fromLatin1(ip)).isEqual(from, QHostAddress::ConvertV4MappedToIPv4);
}

void ScreenBroadcast::armPaceWatch() {
    paceWatch_->start(paceNextMs_);
}

void ScreenBroadcast::reportTaken() {
    paceWatch_->stop();
    paceNextMs_ = paceFirstMs_;
}

void ScreenBroadcast::ChunkReceived() {
    guardedNet([this] {
        // A chunk report answers one chunk; a second one (or one that comes
        // while no chunk is out) would send a chunk nobody asked for.
        if (!fromSeed() || !awaitingChunkReport_) {
            ++reportsIgnored_;
            return;
        }
        awaitingChunkReport_ = false;
        reportTaken();
        if (data_->State() != wsConnected) return; // the broadcast has ended
        pause(1);
        sender_.kvt_sendscreen();
    });
}

void ScreenBroadcast::FrameReported() {
    guardedNet([this] {
        if (!fromSeed()) {
            ++reportsIgnored_;
            return;
        }
        if (PacingState != "sending") {
            PacingState = "stop";
            return;
        }
        if (!awaitingFrameReport_) {
            ++reportsIgnored_;
            return;
        }
        awaitingFrameReport_ = false;
        reportTaken();
        if (!BroadcastRunning || SlideMode) return;
        if (links_.FullFrameDue) {
            links_.FullFrameDue = false;
            pause(2);
            sender_.kvt_savescreen(true);
        } else {
            jiantimer_->start();
        }
    });
}

void ScreenBroadcast::takeFullFrame() {
    links_.FullFrameDue = false;
    sender_.kvt_savescreen(true);
}

void ScreenBroadcast::jiantimerTimer() {
    guardedNet([this] {
        // The IPX broadcast shares the timer and takes its own frames.
        if (BroadcastMode == IpxBroadcast) return;
        jiantimer_->stop();
        if (!BroadcastRunning || PacingState != "sending") return;
        // A full frame that fell due while the screen stood still (a late
        // joiner, the five-second frame) goes out now, not at the next change.
        if (links_.FullFrameDue) return takeFullFrame();
        sender_.kvt_savescreen(false);
    });
}

void ScreenBroadcast::QScreenTimerTimer() {
    // Stays on: a full frame every five seconds while the box is ticked,
    // which also repairs a receiver that lost a datagram.
    links_.FullFrameDue = true;
}

void ScreenBroadcast::paceTimedOut() {
    if (!BroadcastRunning || PacingState != "sending") return;
    if (!awaitingChunkReport_ && !awaitingFrameReport_) return;
    ++paceRestarts_;
    // The new frame arms the watch with the longer wait.
    paceNextMs_ = std::min(paceNextMs_ * 2, paceMaxMs_);
    takeFullFrame();
}

void ScreenBroadcast::slideKeyPressed() {
    guarded([this] {
        if (!BroadcastRunning || !SlideMode) return;
        // A late joiner or the five-second frame needs the whole picture.
        if (links_.FullFrameDue) return takeFullFrame();
        sender_.kvt_savescreen(false);
    });
}

void ScreenBroadcast::sendPointerReport(const QByteArray& report) {
    guardedNet([&] {
        if (!BroadcastRunning || hook_->State() != wsConnected) return;
        SendAndDrain(*hook_, report);
    });
}

// ---- stop ----------------------------------------------------------------------

void ScreenBroadcast::N37Click() {
    guarded([this] { stopProcedure(); });
}

void ScreenBroadcast::stopProcedure(const QString& box) {
    if (desk.disableMouseHook) desk.disableMouseHook();
    // A stop while the start is still counting down cancels the start too.
    timer1_->stop();
    qScreenTimer_->stop();
    jiantimer_->stop();
    BroadcastRunning = false;
    if (Sendvoice && desk.stopVoice) desk.stopVoice();
    links_.FullFrameDue = false;
    // While the box is open the frame in flight is still paced to its end.
    dialogs_.information(box.isEmpty() ? QStringLiteral("成功停止TCP/IP屏幕广播！") : box,
                         QStringLiteral("提示信息"));
    pause(500);
    links_.CurrentActivity.clear();
    if (SlideMode) {
        SlideMode = false;
        if (desk.unregisterSlideKey) desk.unregisterSlideKey();
    }
    if (BroadcastMode == NormalBroadcast) {
        ClassroomLinks::LoopOptions each;
        each.pause = ClassroomLinks::SeatPause::DrainSleep1;
        links_.SendToSelected(build(W::StopBroadcast()), each);
    } else if (links_.LWSocket1().State() != wsClosed) {
        SendAndDrain(links_.LWSocket1(), build(W::StopScreenToAll()));
    }
    if (desk.setTrayHint) desk.setTrayHint(idleHint());
    closeSenders();
    sender_.releaseScreenBitmap();
    grabber_.close();
    closeOwnedClassChannels();
    emit stopped();
}

// The screen cannot be read any more (the desktop refused or ended the
// share): the broadcast stops as from the tray, the box saying why, rather
// than keep the students on a picture that no longer follows the screen.
void ScreenBroadcast::screenLost(const QString& why) {
    guarded([&] {
        if (!BroadcastRunning) return;
        if (BroadcastMode >= IpxBroadcast) {
            if (desk.ipxScreenLost) desk.ipxScreenLost(why);
            return;
        }
        PacingState = "stoping";
        if (desk.showMainWindow) desk.showMainWindow();
        stopProcedure(QStringLiteral("屏幕广播已停止：") + why);
    });
}

void ScreenBroadcast::TrayIcon1Click() {
    guarded([this] {
        PacingState = "stoping";
        if (BroadcastRunning && BroadcastMode < IpxBroadcast) stopProcedure();
        if (BroadcastRunning && BroadcastMode >= IpxBroadcast && desk.stopIpxBroadcast)
            desk.stopIpxBroadcast();
        if (desk.setTrayHint) desk.setTrayHint(idleHint());
    });
}

void ScreenBroadcast::MenuItem37Click() {
    guarded([this] {
        links_.SendToSelected(build(W::LogOff()));
        dialogs_.information(QStringLiteral("恢复成功！"), QStringLiteral("提示信息"));
        // Logging in again goes out on the class channel and comes back as
        // announcements on the inbox: both stay open from here on.
        links_.openClassChannels();
        openedInbox_ = openedClassChannel_ = false;
        links_.MenuItem27Click();
    });
}

void ScreenBroadcast::closeSenders() {
    paceWatch_->stop();
    awaitingChunkReport_ = awaitingFrameReport_ = false;
    for (TEventSocket* s : {data_, hook_, header_})
        if (s->State() != wsClosed) s->Close();
}

// A broadcast that opened the class channels itself closes them again, so a
// console without auto-login goes back to hearing no announcements.
void ScreenBroadcast::closeOwnedClassChannels() {
    if (links_.autoLoginChecked()) {
        openedInbox_ = openedClassChannel_ = false;
        return;
    }
    if (openedInbox_ && links_.LWSocket().State() != wsClosed) links_.LWSocket().Close();
    if (openedClassChannel_ && links_.LWSocket1().State() != wsClosed) links_.LWSocket1().Close();
    openedInbox_ = openedClassChannel_ = false;
}

} // namespace broadcast
