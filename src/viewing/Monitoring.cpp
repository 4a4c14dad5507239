#include "Monitoring.h"

#include "TPingMuf.h"
#include "base/Gbk.h"
#include "base/TeacherError.h"
#include "platform/Dialogs.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"
#include "screen/FrameDecoder.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

namespace W = CommandWords;
using CommandEnvelope::build;

namespace viewing {

Monitoring::Monitoring(StudentRoster& roster, ClassroomLinks& links, Dialogs& dialogs, QObject* parent)
    : QObject(parent), roster_(roster), links_(links), dialogs_(dialogs) {
    links_.onMonitorReply = [this](const QByteArray& argument) { onSizeReply(argument); };
    links_.onMonitorData = [this](TEventSocket& link) { onPictureData(link); };
    connect(&roster_, &StudentRoster::iconChanged, this, &Monitoring::seatIconChanged);
    stallTimer_.setSingleShot(true);
    stallTimer_.setInterval(MonitorTransfer::kStallMs);
    connect(&stallTimer_, &QTimer::timeout, this, [this] {
        if (transfer_.onStall() == MonitorTransfer::Step::AskNext) askNextOrStop(false);
    });
}

Monitoring::~Monitoring() {
    links_.onMonitorReply = nullptr;
    links_.onMonitorData = nullptr;
    links_.MonitorReceiving = false;
    delete window_.data();
}

TPingMuf* Monitoring::window() const {
    return window_.data();
}

QString Monitoring::captionOf(int seat) const {
    if (seatCaption) return seatCaption(seat);
    if (seat < 0 || seat >= roster_.seatCount()) return {};
    return gbk::toUnicode(roster_.info(seat).student);
}

void Monitoring::SpeedButton12Click() {
    try {
        if (!links_.RequireSelection(ClassroomLinks::SelectionRule::ExactlyOneOnline)) return;
        int seat = -1;
        for (int k = 0; k < roster_.seatCount() && seat < 0; ++k)
            if (roster_.isSelected(k)) seat = k;
        if (seat < 0) return;
        openOn(seat);
    } catch (const TeacherError& e) {
        dialogs_.error(QString::fromStdString(e.what()));
    }
}

void Monitoring::openOn(int seat) {
    if (seat < 0 || seat >= roster_.seatCount() || !roster_.isOnline(seat)) return;
    try {
        if (beforeOpening) beforeOpening();
        links_.CurrentActivity = QStringLiteral("屏幕监看");
        if (clearAckFrames) clearAckFrames();
        // One window at a time: a second open replaces the first.
        if (window_) window_->N3Click();
        const QRect area = screenRect                         ? screenRect()
                           : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                              : QRect(0, 0, 1024, 768);
        window_ = new TPingMuf(*this, area, windowParent);
        connect(window_, &QObject::destroyed, this, [this] { emit windowClosed(); });
        roster_.currentSeat = std::int16_t(seat);
        window_->setSeatLabel(captionOf(seat));
        window_->FormShow();
        if (!sendToCurrent(build(W::ScreenMonitor()), true)) window_->S1Click();
    } catch (const TeacherError& e) {
        dialogs_.error(QString::fromStdString(e.what()));
    }
}

bool Monitoring::currentLinkConnected() {
    const int seat = roster_.currentSeat;
    return seat >= 0 && seat < StudentRoster::MaxSeats && links_.link(seat).State() == wsConnected;
}

bool Monitoring::sendToCurrent(const QByteArray& message, bool wait) {
    const int seat = roster_.currentSeat;
    if (seat < 0 || seat >= StudentRoster::MaxSeats) return false;
    // "结束监看" is sent at the teacher's moment, not in answer to the agent:
    // it may follow a request by a hair, and whatever comes next (the wall's
    // first request) may follow it so. The agent takes each read for one
    // word, so it gets room on both sides.
    const bool end = message == build(W::MonitorEnd());
    const bool request = message == build(W::ScreenMonitor());
    // A new request or the end: an answer to an earlier one is stale.
    if (end || request) awaitingReply_ = false;
    if (end && lastSend_.isValid() && lastSend_.elapsed() < kWordSpacingMs)
        QThread::msleep(quint64(kWordSpacingMs - lastSend_.elapsed()));
    lastSend_.start();
    try {
        links_.SendToSeat(seat, message,
                          wait ? ClassroomLinks::SeatPause::Drain : ClassroomLinks::SeatPause::None);
    } catch (const TeacherError&) {
        return false;
    }
    if (end) QThread::msleep(quint64(kWordSpacingMs));
    if (request) awaitingReply_ = true;
    return true;
}

void Monitoring::syncFlag() {
    links_.MonitorReceiving = transfer_.MonitorReceiving;
}

void Monitoring::stopReceiving() {
    // Only a transfer of ours gives the links back: the window may go after
    // another view (the class wall) has taken picture mode.
    const bool ours = transfer_.MonitorReceiving;
    awaitingReply_ = false;
    stallTimer_.stop();
    transfer_.cancel();
    if (ours) syncFlag();
}

void Monitoring::onSizeReply(const QByteArray& argument) {
    // A reply with no window to show it, of another seat, or not asked for
    // is a late or stray one: leave the links alone.
    const int seat = roster_.currentSeat;
    if (!window_ || !awaitingReply_ || seat < 0 || seat >= StudentRoster::MaxSeats ||
        links_.ReplyLink != &links_.link(seat))
        return;
    awaitingReply_ = false;
    lastFault.clear();
    if (transfer_.start(argument) == MonitorTransfer::Start::Refused) {
        // No box: continuous monitoring would raise one every 100 ms.
        syncFlag();
        lastFault = QStringLiteral("图片大小无效：%1").arg(gbk::toUnicode(transfer_.refusal));
        emit pictureDone();
        return;
    }
    syncFlag();
    if (pause)
        pause(1);
    else
        QThread::msleep(1);
    if (!sendToCurrent(build(W::MonitorNext()), false)) {
        stopReceiving();
        emit pictureDone();
    }
}

void Monitoring::onPictureData(TEventSocket& link) {
    const MonitorTransfer::Step step = transfer_.onData(
        [&link](char* buffer, std::int64_t max) { return std::int64_t(link.ReceiveBytes(buffer, max)); });
    syncFlag();
    if (step == MonitorTransfer::Step::Nothing) return;
    stallTimer_.stop();
    if (step == MonitorTransfer::Step::AskNext) {
        askNextOrStop(true);
    } else if (step == MonitorTransfer::Step::Partial) {
        stallTimer_.start();
    } else if (step == MonitorTransfer::Step::Complete) {
        emit pictureDone();
    }
}

void Monitoring::askNextOrStop(bool wait) {
    if (sendToCurrent(build(W::MonitorNext()), wait)) return;
    stopReceiving();
    emit pictureDone();
}

QImage Monitoring::takeDecodedPicture() {
    const std::vector<std::uint8_t> bytes = transfer_.takePicture();
    if (bytes.empty()) return {};
    screen::FrameDecoder::DrawResult result = screen::FrameDecoder::DrawResult::NoFrame;
    QImage picture = decoder_.decodePicture(bytes.data(), bytes.size(), result);
    if (picture.isNull()) lastFault = QStringLiteral("图片无法显示");
    return picture;
}

void Monitoring::seatIconChanged(int seat) {
    if (seat != roster_.currentSeat || roster_.isOnline(seat)) return;
    // Gone before its size reply, or mid-picture: no picture will come.
    const bool waiting = awaitingReply_;
    if (!transfer_.MonitorReceiving && !waiting) return;
    stopReceiving();
    lastFault = waiting ? QStringLiteral("已离线，未收到图片") : QStringLiteral("传输中断");
    emit pictureDone();
}

} // namespace viewing
