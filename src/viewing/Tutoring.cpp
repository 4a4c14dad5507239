/*
 * Runs a remote tutoring or demonstration session around the TjGuangbof viewer. start checks the
 * selection, opens the multicast data and header listeners (and, for tutoring, the input socket
 * hook_), then shows the viewer. Each activation of the viewer calls FormActivate, which sends the
 * start words to every online seat. Header and data packets feed decoder_, and a frame end
 * reported by ClassroomLinks is queued, then drawn into the viewer's picture and acknowledged
 * while AckFrames is set. Viewer mouse and key events go out as text on hook_, and input arriving
 * on hook_ is replayed through seatInput_ only from the watched seat. closeViewer undoes all of
 * it; links_.CurrentActivity is the state every handler checks.
 */
#include "Tutoring.h"

#include "InputEvent.h"
#include "TjGuangbof.h"
#include "base/Gbk.h"
#include "base/TeacherError.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "protocol/TEventSocket.h"
#include "protocol/Waits.h"
#include "roster/StudentRoster.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <exception>

namespace viewing {

namespace W = CommandWords;
using CommandEnvelope::build;

namespace {
const QString kTutoring = QStringLiteral("遥控辅导");
const QString kDemonstration = QStringLiteral("示范教学");
// kCloseDispatch is the number of processEvents passes closeViewer makes before closing sockets.
// kWordGapMs is the wait between ResumeService and StopBroadcast.
constexpr int kCloseDispatch = 800;
constexpr int kWordGapMs = 100;

TEventSocket* makeSocket(QObject* owner, const char* name) {
    auto* s = new TEventSocket(owner);
    s->setObjectName(QString::fromLatin1(name));
    return s;
}
} // namespace

Tutoring::Tutoring(StudentRoster& roster, ClassroomLinks& links, Dialogs& dialogs, InputInjector& injector,
                   QObject* parent)
    : QObject(parent), pause([](int ms) { QThread::msleep(ulong(std::max(ms, 0))); }), roster_(roster),
      links_(links), dialogs_(dialogs), netDialogs_(dialogs), seatInput_(injector),
      data_(makeSocket(this, "WSocket")), header_(makeSocket(this, "WSocketsize")),
      hook_(makeSocket(this, "WSockethook")) {
    seatCaption = [this](int seat) {
        // A seat out of range, such as -1 when nothing is selected, gives an empty caption.
        return seat >= 0 && seat < roster_.seatCount() ? gbk::toUnicode(roster_.info(seat).student)
                                                       : QString();
    };
    screenRect = [] {
        const QScreen* s = QGuiApplication::primaryScreen();
        // Without a primary screen, 1024x768 is assumed.
        return s ? s->geometry() : QRect(0, 0, 1024, 768);
    };
    // computerName and storeComputerName both share ownName_, so the lowered name seedQuery stores
    // is the one seedConfirmation compares against later.
    ownName_ = QSysInfo::machineHostName().toLatin1();
    computerName = [this] { return ownName_; };
    storeComputerName = [this](const QByteArray& name) { ownName_ = name; };
    connect(header_, &TEventSocket::OnDataAvailable, this, [this] { WSocketsizeDataAvailable(); });
    connect(data_, &TEventSocket::OnDataAvailable, this, [this] { WSocketDataAvailable(); });
    connect(hook_, &TEventSocket::OnDataAvailable, this, [this] {
        // The sender is passed on so that inputEventFrom can accept input from the watched seat
        // only.
        const QByteArray text = hook_->ReceiveText();
        inputEventFrom(hook_->lastSender(), text);
    });
    // Acted on from the loop, after the inbox's read event has returned: the
    // sends they make pump events (the broadcast's reports do the same).
    links_.onFrameEnd = [this] {
        // The sender is read now, while LWSocket still holds this datagram's sender. The queued
        // call keeps it in frameEndSender_ only for the duration of frameEnded.
        const QHostAddress from = links_.LWSocket().lastSender();
        QMetaObject::invokeMethod(
            this,
            [this, from] {
                frameEndSender_ = from;
                frameEnded();
                frameEndSender_.clear();
            },
            Qt::QueuedConnection);
    };
    links_.onSeedQuery = [this] { seedQuery(); };
    links_.onSeedConfirmation = [this](const QByteArray& name, const QByteArray& text) {
        seedConfirmation(name, text);
    };
}

Tutoring::~Tutoring() {
    // The link callbacks are cleared and the socket signals disconnected, so nothing reaches this
    // object after it is destroyed. data() is null if the viewer was never made, and deleting null
    // does nothing.
    links_.onFrameEnd = nullptr;
    links_.onSeedQuery = nullptr;
    links_.onSeedConfirmation = nullptr;
    for (TEventSocket* s : {data_, header_, hook_})
        s->disconnect();
    delete viewer_.data();
}

void Tutoring::guarded(const std::function<void()>& handler) {
    runGuarded(dialogs_, handler);
}

void Tutoring::guardedNet(const std::function<void()>& handler) {
    // Network handlers report through netDialogs_, while input and button handlers use dialogs_.
    runGuarded(netDialogs_, handler);
}

TjGuangbof& Tutoring::viewer() {
    // The viewer is made on first use and then reused for every session.
    if (!viewer_) viewer_ = new TjGuangbof(*this, windowParent);
    return *viewer_;
}

bool Tutoring::viewerOpen() const {
    // After closeViewer hides the viewer, frames, seed confirmations and input are all ignored.
    return viewer_ && viewer_->isVisible();
}

QByteArray Tutoring::lowerName() const {
    // Without a computerName callback, an empty name is lowered.
    return gbk::lower(computerName ? computerName() : QByteArray());
}

// ---- starting ------------------------------------------------------------

void Tutoring::openListener(TEventSocket& socket, const char* port, const char* group) {
    // A socket left open from a previous session is closed first, so the same port and group can
    // be listened on again.
    if (socket.State() != wsClosed) socket.Close();
    socket.Proto = QStringLiteral("udp");
    socket.Addr = QStringLiteral("0.0.0.0");
    socket.MultiCast = true;
    socket.ReuseAddr = true;
    socket.Port = QString::fromLatin1(port);
    socket.MultiCastAddrStr = QString::fromLatin1(group);
    socket.Listen();
}

bool Tutoring::start(const QString& activity) {
    // If the selection check fails, nothing has changed yet.
    if (!links_.RequireSelection(ClassroomLinks::SelectionRule::ExactlyOneOnline)) return false;
    int seat = -1;
    // Takes the first selected seat, or -1 if none is selected.
    for (int k = 0; k < roster_.seatCount() && seat < 0; ++k)
        if (roster_.isSelected(k)) seat = k;
    // Tutoring sets currentSeat before any packet can arrive, because fromCurrentSeat filters
    // frame ends and input by it. A demonstration sets it only after the viewer shows.
    if (activity == kTutoring) roster_.currentSeat = seat;
    links_.CurrentActivity = activity;
    // Tutoring acknowledges frames from the start. A demonstration does so only once
    // seedConfirmation names this machine.
    AckFrames = activity == kTutoring;
    // decoder_ begins before the listeners open, so the first packets are decoded rather than
    // dropped.
    decoder_.begin();
    try {
        openListener(*data_, "12345", "225.1.2.3");
        openListener(*header_, "518", "225.1.2.5");
        // Acknowledgements and frame ends need the class channels, which are
        // open only with auto-login otherwise.
        links_.openClassChannels();
    } catch (...) {
        // Nothing was shown or sent yet: leave no half-open session behind.
        for (TEventSocket* s : {data_, header_})
            s->Close();
        AckFrames = false;
        decoder_.release();
        links_.CurrentActivity.clear();
        throw;
    }
    const QString caption = seatCaption ? seatCaption(seat) : QString();
    if (activity == kTutoring) {
        // Unlike the listeners, hook_ connects to its group. It carries sendInput's text, and
        // datagrams it receives go to inputEventFrom.
        if (hook_->State() != wsClosed) hook_->Close();
        hook_->MultiCast = true;
        hook_->Proto = QStringLiteral("udp");
        hook_->Addr = QStringLiteral("225.1.2.4");
        hook_->Port = QStringLiteral("999");
        hook_->Connect();
        pause(100);
        showViewer(caption + QStringLiteral("遥控辅导...按Shift+F11关闭!"));
        // viewOnlyNote, if set, appears as a second line under the label.
        if (!viewOnlyNote.isEmpty()) viewer().setSeedNote(viewOnlyNote);
    } else {
        showViewer(QStringLiteral("示范教学...按Shift+F11关闭!"));
        roster_.currentSeat = seat;
    }
    return true;
}

void Tutoring::SpeedButton2Click() {
    guarded([this] { start(kTutoring); });
}

void Tutoring::SpeedButton11Click() {
    guarded([this] { start(kDemonstration); });
}

void Tutoring::showViewer(const QString& text) {
    TjGuangbof& v = viewer();
    v.place(screenRect ? screenRect() : QRect(0, 0, 1024, 768));
    v.setSeatLabel(text);
    v.show();
    v.raise();
    v.activateWindow();
}

// ---- start words -----------------------------------------------------------

void Tutoring::FormActivate() {
    guarded([this] {
        // Runs on every activation, so the start words are sent again whenever the viewer regains
        // activation.
        const int current = roster_.currentSeat;
        if (links_.CurrentActivity == kTutoring) {
            for (int k = 0; k < roster_.seatCount(); ++k) {
                if (!roster_.isOnline(k)) continue;
                // A selected seat triggers RemoteTutoring on the current seat's link, while every
                // other online seat is paused.
                if (roster_.isSelected(k))
                    SendAndDrain(links_.link(current), build(W::RemoteTutoring()));
                else
                    SendAndDrain(links_.link(k), build(W::PauseService()));
            }
        } else if (links_.CurrentActivity == kDemonstration) {
            // Every online unselected seat first gets ScreenBroadcast, with 3 ms between seats and
            // 500 ms after the pass. A second pass then sends StartScreen to those seats.
            for (int k = 0; k < roster_.seatCount(); ++k) {
                if (roster_.isOnline(k) && !roster_.isSelected(k))
                    SendAndDrain(links_.link(k), build(W::ScreenBroadcast()));
                pause(3);
            }
            pause(500);
            // The last selected online seat becomes the demonstrator, or seat 0 if none is
            // selected. It gets Demonstration after all the others.
            int demonstrator = 0;
            for (int k = 0; k < roster_.seatCount(); ++k) {
                if (!roster_.isOnline(k)) continue;
                if (roster_.isSelected(k))
                    demonstrator = k;
                else
                    SendAndDrain(links_.link(k), build(W::StartScreen(), "nomousetcpzip"));
                pause(2);
            }
            SendAndDrain(links_.link(demonstrator), build(W::Demonstration()));
        }
    });
}

// ---- frames ------------------------------------------------------------------

void Tutoring::sendAck(const QByteArray& word, bool wait) {
    TEventSocket& channel = links_.LWSocket1();
    // Acknowledgements are dropped silently when LWSocket1 is not connected. With wait set, the
    // send is drained.
    if (channel.State() != wsConnected) return;
    if (wait)
        SendAndDrain(channel, build(word));
    else
        channel.SendText(build(word));
}

void Tutoring::WSocketsizeDataAvailable() {
    guardedNet([this] {
        const QByteArray text = header_->ReceiveText();
        if (decoder_.active()) decoder_.onHeader(text);
    });
}

void Tutoring::WSocketDataAvailable() {
    guardedNet([this] {
        char buffer[screen::FrameDecoder::kDataReadSize];
        // Each read takes one datagram of at most kDataReadSize bytes. Packets that arrive while
        // decoder_ is inactive are read and discarded.
        const qint64 n = data_->ReceiveBytes(buffer, sizeof buffer);
        if (n <= 0 || !decoder_.active()) return;
        decoder_.onData(buffer, n);
        if (!AckFrames) return;
        // During a demonstration, each ChunkReceived is sent after a 10 ms pause.
        if (links_.CurrentActivity == kDemonstration) pause(10);
        sendAck(W::ChunkReceived(), false);
    });
}

void Tutoring::frameEnded() {
    guardedNet([this] {
        if (!decoder_.active() || !viewerOpen()) return;
        // Only the watched seat ends its frames; another machine's frame end
        // would cut the frame in flight short.
        if (!fromCurrentSeat(frameEndSender_) && !frameEndSender_.isNull() &&
            frameEndSender_ != QHostAddress(QHostAddress::AnyIPv4))
            return;
        if (links_.CurrentActivity == kDemonstration) {
            sendAck(W::FrameEnd(), false);
            pause(100);
        }
        // Anything other than Drawn counts as dropped. Continue is still sent when AckFrames is
        // set, so the sender goes on either way.
        const auto result = decoder_.ok_drawpingmu(viewer().picture());
        if (result == screen::FrameDecoder::DrawResult::Drawn) {
            ++drawn_;
            viewer().update();
            emit frameShown();
        } else {
            ++dropped_;
        }
        if (AckFrames) sendAck(W::Continue(), true);
    });
}

// ---- seed handshake ----------------------------------------------------------

void Tutoring::seedQuery() {
    guardedNet([this] {
        // Lowered where the console keeps it: later words name it so too.
        const QByteArray name = lowerName();
        // The lowered name is stored before the reply, so the reply and later comparisons use the
        // same spelling.
        if (storeComputerName) storeComputerName(name);
        sendAck(W::ClientSeed() + name, false);
    });
}

void Tutoring::seedConfirmation(const QByteArray& name, const QByteArray& text) {
    // Only a demonstration in progress waits for its seed.
    if (links_.CurrentActivity != kDemonstration || !viewerOpen()) return;
    // The seed goes to this machine only when the name matches and the text starts with the Seed
    // word. AckFrames then starts pacing the frames.
    if (name == lowerName() && text.startsWith(W::Seed())) {
        AckFrames = true;
        return;
    }
    // The seed went to another machine: it paces the frames, not this one.
    ++seedRefused_;
    viewer().setSeedNote(QStringLiteral("种子机：%1").arg(gbk::toUnicode(name)));
}

// ---- input -------------------------------------------------------------------

void Tutoring::sendInput(const QByteArray& text) {
    // Input is dropped while hook_ is not connected.
    if (hook_->State() != wsConnected) return;
    SendAndDrain(*hook_, text);
}

void Tutoring::pointerEvent(int code, QPoint p) {
    guarded([&] {
        if (links_.CurrentActivity != kTutoring) return;
        // Code 512 at (100,200) gives "state:=512  x:=100 y:=200#2", with two spaces before x.
        sendInput("state:=" + QByteArray::number(code) + "  x:=" + QByteArray::number(p.x()) +
                  " y:=" + QByteArray::number(p.y()) + "#2");
    });
}

void Tutoring::rightClickMenu(QPoint p) {
    // Two codes are sent at the same point, after the button's release.
    pointerEvent(516, p);
    pointerEvent(517, p);
}

namespace {
bool isModifier(int vk) {
    return vk == 16 || vk == 17 || vk == 18;
}
} // namespace

void Tutoring::FormKeyDown(int vk, bool shiftHeld) {
    // closeViewer clears a tutoring CurrentActivity, so the closing key itself is not sent on.
    if (vk == 122 && shiftHeld) closeViewer();
    guarded([&] {
        if (links_.CurrentActivity != kTutoring || vk <= 0) return;
        sendInput("down:=" + QByteArray::number(vk));
        // Only the three codes isModifier accepts are remembered. FormKeyUp sends releases for
        // those codes alone, so other keys go out only as "down:=".
        if (isModifier(vk)) heldModifiers_.insert(vk);
    });
}

void Tutoring::FormKeyUp(int vk) {
    guarded([&] {
        if (links_.CurrentActivity != kTutoring || !isModifier(vk)) return;
        sendInput("up:=" + QByteArray::number(vk));
        heldModifiers_.erase(vk);
    });
}

// The student's Shift, Ctrl and Alt stay down until released: the closing
// Shift+F11 itself would otherwise leave Shift held on the student machine.
void Tutoring::releaseHeldModifiers() {
    for (int vk : heldModifiers_)
        sendInput("up:=" + QByteArray::number(vk));
    heldModifiers_.clear();
}

bool Tutoring::fromCurrentSeat(const QHostAddress& sender) const {
    const int seat = roster_.currentSeat;
    if (seat < 0 || seat >= roster_.seatCount()) return false;
    const QByteArray ip = roster_.info(seat).ip;
    if (ip.isEmpty() || sender.isNull()) return false;
    // Compares IPv4-mapped senders as IPv4, so an IPv6-mapped address matches the roster's IPv4
    // text.
    return QHostAddress(QString::fromLatin1(ip)).isEqual(sender, QHostAddress::ConvertV4MappedToIPv4);
}

void Tutoring::inputEventFrom(const QHostAddress& sender, const QByteArray& text) {
    // Anyone on the network could otherwise drive the teacher's desktop.
    if (links_.CurrentActivity != kTutoring || !viewerOpen() || !fromCurrentSeat(sender)) {
        // Refused and applied input are counted separately.
        ++inputRefused_;
        return;
    }
    const auto event = parseInputEvent(text);
    if (!event) {
        ++inputRefused_;
        return;
    }
    applyInputEvent(*event, seatInput_);
    ++inputApplied_;
}

// ---- closing -----------------------------------------------------------------

void Tutoring::closeViewer() {
    // closing_ stops a second close arriving during the processEvents passes below from running
    // the whole sequence again.
    if (closing_) return;
    closing_ = true;
    // Keys and buttons the student pressed on this desktop and left down would
    // stay held here: no "up:=" is taken once tutoring has ended.
    seatInput_.releaseAll();
    guarded([&] {
        std::exception_ptr failed;
        try {
            if (links_.CurrentActivity == kTutoring) {
                // Cleared first: a failing send below must not leave the
                // activity set, nor stop the other seats' resume words.
                links_.CurrentActivity.clear();
                try {
                    releaseHeldModifiers();
                } catch (...) {
                    failed = std::current_exception();
                }
                pause(1);
            }
            // One seat's failed word leaves the others paused no longer.
            const int current = roster_.currentSeat;
            // Each seat has its own try, so one failed word does not stop the rest. The first
            // failure is kept and rethrown after cleanup.
            for (int k = 0; k < roster_.seatCount(); ++k) {
                if (!roster_.isOnline(k)) continue;
                try {
                    if (!roster_.isSelected(k))
                        SendAndDrain(links_.link(k), build(W::ResumeService()));
                    else if (current >= 0 && current < roster_.seatCount())
                        SendAndDrain(links_.link(current), build(W::StopDemonstration()));
                } catch (...) {
                    if (!failed) failed = std::current_exception();
                }
            }
            // Queued socket and timer events run before the sockets close.
            for (int i = 0; i < kCloseDispatch; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
        } catch (...) {
            // An exception escaping the sends still closes the sockets and blanks the viewer
            // before guarded reports it.
            for (TEventSocket* s : {data_, header_, hook_})
                s->Close();
            AckFrames = false;
            viewer().blank();
            throw;
        }
        for (TEventSocket* s : {data_, header_, hook_})
            s->Close();
        AckFrames = false;
        viewer().blank();
        // Only a demonstration can still be the activity here, because tutoring was cleared above.
        if (links_.CurrentActivity == kDemonstration) {
            // Each seat was just sent "恢复服务": sent straight after it, the
            // stop word would reach the agent in the same read and be lost.
            pause(kWordGapMs);
            for (int k = 0; k < roster_.seatCount(); ++k) {
                if (roster_.isOnline(k) && !roster_.isSelected(k) && links_.link(k).State() != wsClosed)
                    SendAndDrain(links_.link(k), build(W::StopBroadcast()));
                pause(3);
            }
        }
        // The kept per-seat failure is rethrown only after all cleanup, so guarded reports it
        // last.
        if (failed) std::rethrow_exception(failed);
    });
    // The viewer goes even when a closing word could not be sent: left open,
    // it would show a dead picture with its sockets already closed.
    for (TEventSocket* s : {header_, hook_, data_})
        s->Close();
    AckFrames = false;
    // decoder_ stays active through the dispatch above and is released only here.
    decoder_.release();
    if (viewer_) viewer_->hide();
    // closing_ is cleared before viewerClosed, so a handler of that signal can start and close
    // another session.
    closing_ = false;
    emit viewerClosed();
}

} // namespace viewing
