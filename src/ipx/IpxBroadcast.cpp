/*
 * Runs the console's screen broadcast over IPX on four sockets, 22136 to 22139. SC_IPX carries
 * command words and, together with Screen_IPX, the frames sent by sender_; Voice_IPX carries
 * captured audio; RC_IPX receives the seed machine's reports. start asks for the seed, opens the
 * sockets and the grabber, announces the broadcast and sends the first frame. From then on, the
 * transport callbacks arm paceWatch_ while a chunk or frame report is awaited. A report from the
 * seed, queued onto the main loop, sends the next chunk or frame, and a timeout restarts with a
 * full frame and a doubled wait.
 */
#include "IpxBroadcast.h"

#include "audio/TWaveInPipe.h"
#include "base/Gbk.h"
#include "broadcast/ScreenBroadcast.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

namespace ipx {

namespace W = CommandWords;
using broadcast::ScreenBroadcast;

namespace {
// Local and remote socket numbers are equal, so each socket addresses its own number on the other
// machines.
IPX* makeIpx(QObject* owner, const char* name, std::uint16_t socket) {
    auto* i = new IPX(owner);
    i->setObjectName(QString::fromLatin1(name));
    i->setLocalSocketNumber(socket);
    i->setRemoteSocketNumber(socket);
    return i;
}
} // namespace

IpxBroadcast::IpxBroadcast(StudentRoster& roster, ClassroomLinks& links, Dialogs& dialogs,
                           ScreenBroadcast& screenBroadcast, screen::ScreenGrabber& grabber,
                           audio::TWaveInPipe* voiceCapture, QTimer* Timer2, QObject* parent)
    : QObject(parent), pause([](int ms) { QThread::msleep(ulong(std::max(ms, 0))); }), roster_(roster),
      links_(links), dialogs_(dialogs), netDialogs_(dialogs), b_(screenBroadcast),
      voiceCapture_(voiceCapture), sc_(makeIpx(this, "SC_IPX", 22136)),
      screen_(makeIpx(this, "Screen_IPX", 22137)), voice_(makeIpx(this, "Voice_IPX", 22138)),
      rc_(makeIpx(this, "RC_IPX", 22139)), transport_(*sc_, *screen_), grabber_(grabber),
      sender_(grabber, transport_), timer2_(Timer2) {
    paceWatch_ = new QTimer(this);
    paceWatch_->setObjectName(QStringLiteral("ipxPaceWatch"));
    paceWatch_->setSingleShot(true);
    // The watch is single-shot: each sent chunk or end marker rearms it with the current wait, and
    // its timeout errors go through netDialogs_.
    connect(paceWatch_, &QTimer::timeout, this, [this] { guardedNet([this] { paceTimedOut(); }); });
    // Without a supplied Timer2, one is made here; either way it ticks every 100 ms for pointer
    // reports.
    if (!timer2_) {
        timer2_ = new QTimer(this);
        timer2_->setObjectName(QStringLiteral("Timer2"));
    }
    timer2_->setInterval(100);
    connect(timer2_, &QTimer::timeout, this, &IpxBroadcast::Timer2Timer);
    connect(&b_.jiantimer(), &QTimer::timeout, this, &IpxBroadcast::jiantimerTimer);
    sender_.ChunkSize = kChunkSize;
    sender_.EndMarkerPauseMs = 5;
    // Only the console's own packets are understood here; other IPX traffic
    // of the LAN is not a report.
    rc_->setPacketTypeFiltered(true);
    rc_->OnReceiveData = [this](IPX* s, const char* buffer, int length, const IpxAddress& from,
                                int fromLength) { RC_IPXReceiveData(s, buffer, length, from, fromLength); };

    // A header clears both awaiting flags, a chunk sets the chunk flag, and an end marker swaps it
    // for the frame flag. Each wait starts paceWatch_ with paceNextMs_.
    transport_.onHeaderSent = [this] { awaitingChunkReport_ = awaitingFrameReport_ = false; };
    transport_.onChunkSent = [this] {
        awaitingChunkReport_ = true;
        paceWatch_->start(paceNextMs_);
    };
    transport_.onEndMarkerSent = [this] {
        awaitingChunkReport_ = false;
        awaitingFrameReport_ = true;
        paceWatch_->start(paceNextMs_);
    };
    transport_.onFrameDelay = [this] {
        // The delay before the next frame starts only while this IPX broadcast runs.
        if (running()) b_.jiantimer().start();
    };
    if (voiceCapture_) {
        // Capture is set to 11025 samples per second, 8-bit mono, before it is ever activated.
        voiceCapture_->set_pcm_samplesPerSec(11025);
        voiceCapture_->set_pcm_bitsPerSample(8);
        voiceCapture_->set_pcm_numChannels(1);
        voiceCapture_->setOnDataAvailable(
            [this](audio::InOutPipe*, const std::uint8_t* data, std::size_t size) {
                IPX_WaveInDevice1DataAvailable(data, size);
            });
    }
}

IpxBroadcast::~IpxBroadcast() {
    // Capture stops and every receive handler is cleared first, so a late packet or audio block
    // calls no handler here.
    if (voiceCapture_) {
        voiceCapture_->setActive(false);
        voiceCapture_->setOnDataAvailable({});
    }
    for (IPX* i : {sc_, screen_, voice_, rc_})
        i->OnReceiveData = nullptr;
}

void IpxBroadcast::setNetwork(const IpxNetwork& network) {
    // The network is read at each Open, so a change applies from the next start.
    for (IPX* i : {sc_, screen_, voice_, rc_})
        i->setNetwork(network);
}

bool IpxBroadcast::running() const {
    // This is true only while a broadcast runs and it is the IPX one; BroadcastMode also holds
    // other values.
    return b_.BroadcastRunning && b_.BroadcastMode == ScreenBroadcast::IpxBroadcast;
}

void IpxBroadcast::guarded(const std::function<void()>& handler) {
    runGuarded(dialogs_, handler);
}

void IpxBroadcast::guardedNet(const std::function<void()>& handler) {
    runGuarded(netDialogs_, handler);
}

void IpxBroadcast::sendWord(const QByteArray& word, const QByteArray& argument) {
    sc_->SendPacket(CommandEnvelope::build(word, argument));
}

// ---- start -----------------------------------------------------------------------

void IpxBroadcast::CustomItem9Click() {
    guarded([this] { start(); });
}

void IpxBroadcast::start() {
    // A refused confirm clears BroadcastRunning. A bad or out-of-range seed number returns with
    // the flags untouched.
    if (!dialogs_.confirm(QStringLiteral("是否要用IPX/SPX协议屏幕广播？"), QStringLiteral("提示信息"))) {
        b_.BroadcastRunning = false;
        return;
    }
    const std::optional<QString> answer = dialogs_.inputText(
        QStringLiteral("选择种子机"), QStringLiteral("请种子机机号："), QStringLiteral("1"));
    // A cancelled prompt names no seed: the start ends as for a bad number.
    if (!answer) return;
    bool whole = false;
    // The trimmed answer " 3 " gives 3 and seat index 2, while "3a" or an empty answer fails.
    const int n = answer->trimmed().toInt(&whole);
    if (!whole) {
        dialogs_.message(QStringLiteral("选择种子机错误！"));
        return;
    }
    if (n < 1 || n > 100) {
        dialogs_.message(QStringLiteral("选择种子机超界！"));
        return;
    }
    seedSeat_ = n - 1;
    seedNode_.reset();
    paceNextMs_ = paceFirstMs_; // a new broadcast waits the short time again
    // Mode and running are set before opening, so running() already holds when the check after the
    // grabber request sees a stop.
    b_.BroadcastMode = ScreenBroadcast::IpxBroadcast;
    b_.BroadcastRunning = true;
    try {
        for (IPX* i : {sc_, screen_, voice_, rc_})
            i->Open();
    } catch (const ESocketError& e) {
        // What opened stays open; the tray icon's stop closes it.
        dialogs_.message(QStringLiteral("打开IPX/SPX协议错误！:") + e.message());
        return;
    }
    if (desk.showTransport) desk.showTransport(sc_->transportDescription());
    // The desktop may share the screen only on request; a refusal ends the
    // broadcast as a lost screen does.
    if (!grabber_.open()) {
        screenLost(grabber_.failure());
        return;
    }
    if (!running()) return; // stopped while the desktop asked
    // A seed seat past the roster's end sends the Seed word with an empty name.
    const QByteArray name = seedSeat_ < roster_.seatCount() ? roster_.info(seedSeat_).computer : QByteArray();
    sendWord(W::Seed(), name);
    // Both pauses block the main thread: 100 ms after Seed and 200 ms after ScreenToAll.
    pause(100);
    sendWord(W::ScreenToAll());
    pause(200);
    // "sending" is the state that pace timeouts, the frame timer and frame reports all check.
    b_.PacingState = "sending";
    b_.jiantimer().setInterval(kFrameDelayMs);
    if (desk.hideMainWindow) desk.hideMainWindow();
    if (desk.setTrayHint) desk.setTrayHint(ScreenBroadcast::runningHint());
    // What the last IP broadcast drew; off until one ran.
    sender_.DrawMouse = b_.sender().DrawMouse;
    // true is passed here and wherever a full frame is due or the pace restarts; the frame timer's
    // ordinary frame passes false.
    sender_.kvt_savescreen(true);
    if (desk.enableMouseHook) desk.enableMouseHook();
    timer2_->start();
    // The stream exists before capture starts, because the capture callback drops audio while it
    // is null.
    VoiceStream_ = std::make_unique<std::vector<std::uint8_t>>();
    if (voiceCapture_) voiceCapture_->setActive(true);
    emit started();
}

// ---- pacing ------------------------------------------------------------------------

void IpxBroadcast::setPaceTimeout(int firstMs, int maxMs) {
    // Both values are clamped: first is at least 1 and max is at least first, so (50, 20) gives 50
    // and 50.
    paceFirstMs_ = paceNextMs_ = std::max(firstMs, 1);
    paceMaxMs_ = std::max(maxMs, paceFirstMs_);
}

void IpxBroadcast::reportTaken() {
    // A taken report stops the watch and drops the wait back to the first time.
    paceWatch_->stop();
    paceNextMs_ = paceFirstMs_;
}

void IpxBroadcast::paceTimedOut() {
    // A timeout counts only while sending and still awaiting a report; a fire that comes after the
    // report was taken does nothing.
    if (!running() || b_.PacingState != "sending" || !sc_->isOpen()) return;
    if (!awaitingChunkReport_ && !awaitingFrameReport_) return;
    ++paceRestarts_;
    if (!seedNodeIsMac_) seedNode_.reset(); // a guessed seed that went silent may have been wrong
    // The wait doubles up to max: with first 100 and max 800, the waits run 200, 400, 800, 800.
    paceNextMs_ = std::min(paceNextMs_ * 2, paceMaxMs_); // the new frame arms the longer wait
    links_.FullFrameDue = false;
    sender_.kvt_savescreen(true);
}

// The seed is known by its node number: the roster's MAC address of it (the
// node of IPX in UDP, and of IPX on Ethernet). Its tunnel may run on another
// card than the roster names, so until a report from that MAC has come, the
// first node that answers a chunk of this broadcast is taken as the seed's
// and only it paces from then on.
bool IpxBroadcast::fromSeed(const IpxAddress& from, bool answersChunk) {
    // A roster MAC that parses to six zero bytes is not used. A match pins that node as the seed.
    if (seedSeat_ >= 0 && seedSeat_ < roster_.seatCount()) {
        std::array<std::uint8_t, 6> mac{};
        bytesFromText(roster_.info(seedSeat_).mac, mac.data(), 6);
        if (mac != std::array<std::uint8_t, 6>{} && from.node == mac) {
            seedNode_ = mac;
            seedNodeIsMac_ = true;
            return true;
        }
    }
    // Once a node is pinned, it is the only one accepted. Frame reports never pin a node, so
    // before any chunk report none of them pass.
    if (seedNode_) return from.node == *seedNode_;
    if (!answersChunk) return false;
    seedNode_ = from.node;
    seedNodeIsMac_ = false;
    return true;
}

void IpxBroadcast::RC_IPXReceiveData(IPX*, const char* buffer, int length, const IpxAddress& from, int) {
    // The first 10 bytes are passed over, and only the first 8 bytes of each word are compared;
    // any other text is dropped.
    const QByteArray text(buffer, std::max(length, 0));
    const QByteArray body = text.mid(10);
    void (IpxBroadcast::*report)(const IpxAddress&) = nullptr;
    if (body.startsWith(W::BroadcastReceived().left(8)))
        report = &IpxBroadcast::ChunkReceived;
    else if (body.startsWith(W::ContinueBroadcast().left(8)))
        report = &IpxBroadcast::FrameReported;
    if (!report) return;
    // Acted on from the loop: the sends it starts pump events.
    QMetaObject::invokeMethod(
        this, [this, report, from] { (this->*report)(from); }, Qt::QueuedConnection);
}

void IpxBroadcast::ChunkReceived(const IpxAddress& from) {
    guardedNet([&] {
        // A chunk report counts only while one is awaited and it comes from the seed; the first
        // such report may pin the seed.
        if (!awaitingChunkReport_ || !fromSeed(from, true)) {
            ++reportsIgnored_;
            return;
        }
        awaitingChunkReport_ = false;
        reportTaken();
        // If Screen_IPX has closed meanwhile, the report is still taken but no chunk follows.
        if (!screen_->isOpen()) return;
        sender_.kvt_sendscreen();
    });
}

void IpxBroadcast::FrameReported(const IpxAddress& from) {
    guardedNet([&] {
        if (!fromSeed(from, false)) {
            ++reportsIgnored_;
            return;
        }
        // A seed's frame report outside "sending", such as during "stoping", sets the state to
        // "stop".
        if (b_.PacingState != "sending") {
            b_.PacingState = "stop";
            return;
        }
        if (!awaitingFrameReport_) {
            ++reportsIgnored_;
            return;
        }
        awaitingFrameReport_ = false;
        reportTaken();
        if (!running()) return;
        // A pending full frame goes out after 2 ms; otherwise the frame timer spaces the next
        // frame by kFrameDelayMs.
        if (links_.FullFrameDue) {
            links_.FullFrameDue = false;
            pause(2);
            sender_.kvt_savescreen(true);
        } else {
            b_.jiantimer().start();
        }
    });
}

void IpxBroadcast::jiantimerTimer() {
    // The timer belongs to ScreenBroadcast; ticks while another mode is set do nothing here.
    if (b_.BroadcastMode != ScreenBroadcast::IpxBroadcast) return;
    guardedNet([this] {
        // The timer is stopped on every tick, so it serves as a one-shot delay that is restarted
        // for each frame.
        b_.jiantimer().stop();
        if (!running() || b_.PacingState != "sending" || !sc_->isOpen()) return;
        if (links_.FullFrameDue) {
            links_.FullFrameDue = false;
            sender_.kvt_savescreen(true);
            return;
        }
        sender_.kvt_savescreen(false);
    });
}

void IpxBroadcast::Timer2Timer() {
    guardedNet([this] {
        if (!running() || !sc_->isOpen() || !desk.pointerReport) return;
        // When the desktop has no report, nothing is sent on this tick.
        if (const std::optional<QByteArray> report = desk.pointerReport()) sendWord(W::Pointer(), *report);
    });
}

void IpxBroadcast::sendPointerReport(const QByteArray& report) {
    guardedNet([&] {
        if (running() && sc_->isOpen()) sendWord(W::Pointer(), report);
    });
}

// ---- voice -------------------------------------------------------------------------

void IpxBroadcast::IPX_WaveInDevice1DataAvailable(const std::uint8_t* data, std::size_t size) {
    // This runs on the capture thread. Each block is copied into VoiceStream_ and sent in
    // kVoicePiece pieces, 1 ms apart; a block of 2.5 pieces goes out as three packets, the last
    // one half size. Send failures are only counted.
    std::vector<std::uint8_t>* stream = VoiceStream_.get();
    if (!stream) return;
    stream->assign(data, data + size);
    for (std::size_t at = 0; at < stream->size(); at += kVoicePiece) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::size_t n = std::min(kVoicePiece, stream->size() - at);
        try {
            voice_->SendPacket(reinterpret_cast<const char*>(stream->data() + at), int(n));
        } catch (const ESocketError&) {
            ++voiceSendFailures_;
        }
    }
    stream->clear();
}

// ---- stop --------------------------------------------------------------------------

void IpxBroadcast::IPX1Click() {
    guarded([this] { stopProcedure(); });
}

void IpxBroadcast::screenLost(const QString& why) {
    guarded([&] {
        // Only a running broadcast is stopped; "stoping" lets a late frame report set "stop".
        if (!running()) return;
        b_.PacingState = "stoping";
        if (b_.desk.showMainWindow) b_.desk.showMainWindow();
        stopProcedure(QStringLiteral("屏幕广播已停止：") + why);
    });
}

void IpxBroadcast::stopProcedure(const QString& box) {
    // Teardown runs in order: timers and flags, then the information box and a 500 ms pause, the
    // stop word, capture, grabber and pacing state, and finally the sockets.
    timer2_->stop();
    if (desk.disableMouseHook) desk.disableMouseHook();
    b_.QScreenTimer().stop();
    b_.jiantimer().stop();
    b_.BroadcastRunning = false;
    links_.FullFrameDue = false;
    dialogs_.information(box.isEmpty() ? QStringLiteral("成功停止IPX/SPX屏幕广播！") : box,
                         QStringLiteral("提示信息"));
    pause(500);
    links_.CurrentActivity.clear();
    // A start that could not open SC_IPX has nothing to say it on; a stop
    // word that cannot leave still lets the sockets close.
    QString stopWordError;
    try {
        if (sc_->isOpen()) sendWord(W::StopScreenToAll());
    } catch (const ESocketError& e) {
        stopWordError = e.message();
    }
    // The capture sends on Voice_IPX from its own thread: it ends first.
    if (voiceCapture_) voiceCapture_->setActive(false);
    VoiceStream_.reset();
    grabber_.close();
    awaitingChunkReport_ = awaitingFrameReport_ = false;
    paceWatch_->stop();
    paceNextMs_ = paceFirstMs_;
    seedNode_.reset();
    try {
        // A close error shows a message and returns, so that stop skips the idle tray hint, the
        // bitmap release and the stopped signal.
        for (IPX* i : {sc_, screen_, voice_, rc_})
            i->Close();
    } catch (const ESocketError& e) {
        dialogs_.message(QStringLiteral("关闭IPX/SPX协议错误！:") + e.message());
        return;
    }
    if (desk.setTrayHint) desk.setTrayHint(ScreenBroadcast::idleHint());
    sender_.releaseScreenBitmap();
    // A failed stop word is reported only after the sockets have closed.
    if (!stopWordError.isEmpty()) dialogs_.error(stopWordError);
    emit stopped();
}

} // namespace ipx
