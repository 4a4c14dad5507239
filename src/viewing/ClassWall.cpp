#include "ClassWall.h"

#include "ClassWallView.h"
#include "base/Gbk.h"
#include "base/TeacherError.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"
#include "screen/FrameDecoder.h"

#include <QThread>

namespace W = CommandWords;
using CommandEnvelope::build;

namespace viewing {

namespace {
// The agent takes each read for one word: a word right behind the previous
// one would reach it glued to it.
constexpr qint64 kWordSpacingMs = 20;
} // namespace

ClassWall::ClassWall(StudentRoster& roster, ClassroomLinks& links, QObject* parent)
    : QObject(parent), roster_(roster), links_(links), tiles_(StudentRoster::MaxSeats) {
    deadline_.setSingleShot(true);
    nextTimer_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (seat_ >= 0) finish(TileState::NoAnswer);
    });
    connect(&nextTimer_, &QTimer::timeout, this, &ClassWall::fetchNext);
    stall_.setSingleShot(true);
    stall_.setInterval(MonitorTransfer::kStallMs);
    connect(&stall_, &QTimer::timeout, this, [this] {
        if (seat_ >= 0 && transfer_.onStall() == MonitorTransfer::Step::AskNext &&
            !sendToSeat(build(W::MonitorNext()), false))
            finish(TileState::Lost);
    });
    connect(&roster_, &StudentRoster::iconChanged, this, &ClassWall::seatIconChanged);
}

ClassWall::~ClassWall() {
    close();
}

ClassWallView* ClassWall::view() const {
    return view_.data();
}

int ClassWall::seatCount() const {
    return roster_.seatCount();
}

const ClassWall::Tile& ClassWall::tile(int seat) const {
    static const Tile none;
    return seat >= 0 && seat < int(tiles_.size()) ? tiles_[size_t(seat)] : none;
}

QString ClassWall::captionOf(int seat) const {
    if (seatCaption) return seatCaption(seat);
    if (seat < 0 || seat >= roster_.seatCount()) return {};
    return gbk::toUnicode(roster_.info(seat).student);
}

QString ClassWall::stateText(TileState state) {
    switch (state) {
    case TileState::Waiting:
        return QStringLiteral("等待");
    case TileState::Fetching:
        return QStringLiteral("正在接收");
    case TileState::Shown:
        return {};
    case TileState::Offline:
        return QStringLiteral("尚未登陆");
    case TileState::NoAnswer:
        return QStringLiteral("没有回应");
    case TileState::BadSize:
        return QStringLiteral("图片大小无效");
    case TileState::BadPicture:
        return QStringLiteral("图片无法显示");
    case TileState::Lost:
        return QStringLiteral("传输中断");
    }
    return {};
}

QImage ClassWall::scaledForTile(const QImage& picture, QSize tileSize) {
    return picture.scaled(tileSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

void ClassWall::open() {
    if (!running_) {
        if (beforeOpening) beforeOpening();
        savedData_ = links_.onMonitorData;
        savedReply_ = links_.onMonitorReply;
        links_.onMonitorReply = [this](const QByteArray& argument) { onSizeReply(argument); };
        links_.onMonitorData = [this](TEventSocket&) { onPictureData(); };
        for (int k = 0; k < int(tiles_.size()); ++k)
            if (k >= roster_.seatCount()) tiles_[size_t(k)] = Tile();
        running_ = true;
        lastSeat_ = -1;
        rounds_ = 0;
        nextTimer_.start(0);
    }
    if (!view_) {
        view_ = new ClassWallView(*this, windowParent);
        connect(view_, &ClassWallView::closed, this, &ClassWall::close);
        connect(view_, &ClassWallView::tileDoubleClicked, this, &ClassWall::chooseSeat);
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
}

void ClassWall::close() {
    if (running_) {
        running_ = false;
        nextTimer_.stop();
        endTransfer(true);
        links_.onMonitorData = savedData_;
        links_.onMonitorReply = savedReply_;
        savedData_ = nullptr;
        savedReply_ = nullptr;
    }
    if (view_) {
        ClassWallView* v = view_.data();
        view_ = nullptr;
        v->disconnect(this);
        v->close();
        v->deleteLater();
    }
}

void ClassWall::chooseSeat(int seat) {
    // An offline seat has nothing to watch: the wall stays, the chooser says so.
    if (roster_.isOnline(seat)) close();
    emit seatChosen(seat);
}

bool ClassWall::sendToSeat(const QByteArray& message, bool wait) {
    lastSend_.start();
    try {
        links_.SendToSeat(seat_, message,
                          wait ? ClassroomLinks::SeatPause::Drain : ClassroomLinks::SeatPause::None);
        return true;
    } catch (const TeacherError&) {
        return false;
    }
}

void ClassWall::fetchNext() {
    if (!running_) return;
    const int count = roster_.seatCount();
    if (count <= 0) {
        nextTimer_.start(qMax(roundPauseMs, 100));
        return;
    }
    const int seat = lastSeat_ + 1 >= count ? 0 : lastSeat_ + 1;
    lastSeat_ = seat;
    Tile& t = tiles_[size_t(seat)];
    if (!roster_.isOnline(seat)) {
        t.state = TileState::Offline;
        emit tileChanged(seat);
        if (seat + 1 >= count) {
            ++rounds_;
            emit roundDone(rounds_);
            nextTimer_.start(roundPauseMs);
        } else {
            nextTimer_.start(0);
        }
        return;
    }
    seat_ = seat;
    t.state = TileState::Fetching;
    emit tileChanged(seat);
    awaitingSize_ = true;
    deadline_.start(seatTimeoutMs);
    if (!sendToSeat(build(W::ScreenMonitor()), true)) finish(TileState::Lost);
}

void ClassWall::onSizeReply(const QByteArray& argument) {
    // Only the answer of the seat asked now: a late one of a seat that ran out
    // of time would otherwise read the next seat's link as picture bytes.
    if (!running_ || !awaitingSize_ || seat_ < 0 || links_.ReplyLink != &links_.link(seat_)) return;
    awaitingSize_ = false;
    if (transfer_.start(argument) == MonitorTransfer::Start::Refused) {
        finish(TileState::BadSize);
        return;
    }
    links_.MonitorReceiving = true;
    if (!sendToSeat(build(W::MonitorNext()), false)) finish(TileState::Lost);
}

void ClassWall::onPictureData() {
    if (seat_ < 0 || !transfer_.MonitorReceiving) {
        links_.MonitorReceiving = false;
        return;
    }
    TEventSocket& link = links_.link(seat_);
    const MonitorTransfer::Step step = transfer_.onData(
        [&link](char* buffer, std::int64_t max) { return std::int64_t(link.ReceiveBytes(buffer, max)); });
    if (step != MonitorTransfer::Step::Nothing) stall_.stop();
    if (step == MonitorTransfer::Step::Partial) stall_.start();
    if (step == MonitorTransfer::Step::AskNext) {
        if (!sendToSeat(build(W::MonitorNext()), true)) finish(TileState::Lost);
    } else if (step == MonitorTransfer::Step::Complete) {
        links_.MonitorReceiving = false;
        const std::vector<std::uint8_t> bytes = transfer_.takePicture();
        screen::FrameDecoder::DrawResult result = screen::FrameDecoder::DrawResult::NoFrame;
        const QImage picture = decoder_.decodePicture(bytes.data(), bytes.size(), result);
        finish(picture.isNull() ? TileState::BadPicture : TileState::Shown, picture);
    }
}

void ClassWall::endTransfer(bool tellSeat) {
    deadline_.stop();
    stall_.stop();
    const bool wasFetching = seat_ >= 0;
    const bool midPicture = transfer_.MonitorReceiving || awaitingSize_;
    transfer_.cancel();
    links_.MonitorReceiving = false;
    awaitingSize_ = false;
    if (wasFetching && tellSeat && midPicture && links_.link(seat_).State() == wsConnected) {
        const qint64 since = lastSend_.isValid() ? lastSend_.elapsed() : kWordSpacingMs;
        if (since < kWordSpacingMs) QThread::msleep(quint64(kWordSpacingMs - since));
        // Room after it too: the monitoring window may ask the same seat next.
        if (sendToSeat(build(W::MonitorEnd()), false)) QThread::msleep(quint64(kWordSpacingMs));
    }
    seat_ = -1;
}

void ClassWall::finish(TileState state, const QImage& picture) {
    const int seat = seat_;
    if (seat < 0) return;
    // A seat cut short is told to stop, so it does not wait for requests.
    endTransfer(state == TileState::NoAnswer);
    Tile& t = tiles_[size_t(seat)];
    t.state = state;
    if (!picture.isNull()) {
        t.picture = scaledForTile(picture, tileSize);
        t.screenSize = picture.size();
    }
    emit tileChanged(seat);
    if (!running_) return;
    if (seat + 1 >= roster_.seatCount()) {
        ++rounds_;
        emit roundDone(rounds_);
        nextTimer_.start(roundPauseMs);
    } else {
        nextTimer_.start(0);
    }
}

void ClassWall::seatIconChanged(int seat) {
    if (seat != seat_ || roster_.isOnline(seat)) return;
    finish(TileState::Lost);
}

} // namespace viewing
