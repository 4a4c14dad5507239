/*
 * Wraps the ScreenCast portal and a PipeWireScreen stream as a screen grabber. open() lets the
 * portal negotiate the share, builds the stream from the portal's PipeWire fd and node, then runs
 * a nested event loop until the first frame, a stream end, a portal close, a close() or a 10 s
 * deadline. End signals from the stream and the portal go through streamEnded: during open() it
 * only records the reason, otherwise it closes and reports through lost on a later event-loop
 * turn. A resize arms a 3 s watch that ends the share if no frame at the new size was viewed.
 */
#include "PortalScreenGrabber.h"

#include "PipeWireScreen.h"
#include "ScreenCastPortal.h"
#include "base/TeacherError.h"
#include "screen/PixelRows.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <cstdio>

namespace platform {

namespace {
constexpr int kFirstFrameMs = 10000;
// A desktop sends the first frame of a new size at once; none for this long
// means the share has stopped.
constexpr int kResizeStallMs = 3000;

void logLine(const QString& line) {
    std::fprintf(stderr, "teacher: %s\n", line.toLocal8Bit().constData());
}
} // namespace

PortalScreenGrabber::PortalScreenGrabber(QString tokenFile, QObject* parent)
    : QObject(parent), portal_(std::make_unique<ScreenCastPortal>(std::move(tokenFile))) {
    connect(portal_.get(), &ScreenCastPortal::closed, this,
            [this] { streamEnded(QStringLiteral("屏幕共享已在桌面上结束。")); });
    // Single shot: each resize restarts it, so only the latest resize is judged.
    resizeWatch_.setSingleShot(true);
    resizeWatch_.setInterval(kResizeStallMs);
    connect(&resizeWatch_, &QTimer::timeout, this, [this] {
        // No frame at the new size, or frames that cannot be read.
        if (stream_ && !viewedSinceResize_ &&
            (stream_->frames() == framesAtResize_ || failedSinceResize_ > 0))
            streamEnded(QStringLiteral("屏幕大小改变后，桌面的屏幕流没有再送来画面。"));
    });
}

PortalScreenGrabber::~PortalScreenGrabber() = default;

bool PortalScreenGrabber::isOpen() const {
    return stream_ != nullptr;
}

int PortalScreenGrabber::screenWidth() const {
    return stream_ ? stream_->size().width() : 0;
}

int PortalScreenGrabber::screenHeight() const {
    return stream_ ? stream_->size().height() : 0;
}

bool PortalScreenGrabber::open() {
    // A stream that already has a frame is kept; anything else, including a stream still without a
    // frame, is torn down and the share is negotiated again.
    if (stream_ && stream_->hasFrame()) return true;
    close();
    failure_.clear();
    opening_ = true;
    // Cleared on every return, so streamEnded stops deferring to open() once it finishes.
    const auto done = qScopeGuard([this] { opening_ = false; });
    if (!portal_->open()) {
        failure_ = portal_->failure();
        logLine(QStringLiteral("screen share refused or unavailable: ") + failure_);
        return false;
    }
    logLine(QStringLiteral("screen share: PipeWire node %1, %2x%3, cursor mode %4, restore token %5%6")
                .arg(portal_->node())
                .arg(portal_->streamSize().width())
                .arg(portal_->streamSize().height())
                .arg(portal_->cursorMode())
                .arg(portal_->offeredToken() ? QStringLiteral("offered") : QStringLiteral("none"))
                .arg(portal_->storedToken() ? QStringLiteral(", new token stored") : QString()));
    // Cleared before the stream exists, since its ended signal can fire during the wait below.
    endedWhileOpening_.clear();
    try {
        // takeRemoteFd hands the descriptor over, so the portal no longer closes it.
        stream_ = std::make_unique<PipeWireScreen>(portal_->takeRemoteFd(), portal_->node());
    } catch (const TeacherError& e) {
        failure_ = QStringLiteral("无法读取 PipeWire 的屏幕流：%1").arg(QString::fromLocal8Bit(e.what()));
        portal_->close();
        return false;
    }
    connect(stream_.get(), &PipeWireScreen::resized, this, [this](QSize size) {
        logLine(QStringLiteral("screen stream resized to %1x%2").arg(size.width()).arg(size.height()));
        // The frame count at the resize lets the watch tell whether any frame at the new size
        // arrived.
        framesAtResize_ = stream_->frames();
        viewedSinceResize_ = false;
        failedSinceResize_ = 0;
        resizeWatch_.start();
    });
    connect(stream_.get(), &PipeWireScreen::ended, this,
            [this](const QString& why) { streamEnded(QStringLiteral("屏幕流已中断（%1）。").arg(why)); });
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Each of these only quits exec(); the while condition then decides whether to keep waiting,
    // so an unrelated quit just loops again.
    connect(stream_.get(), &PipeWireScreen::firstFrame, &loop, &QEventLoop::quit);
    connect(stream_.get(), &PipeWireScreen::ended, &loop, &QEventLoop::quit);
    deadline.start(kFirstFrameMs);
    connect(portal_.get(), &ScreenCastPortal::closed, &loop, &QEventLoop::quit);
    // The loop runs the console's events: a stop may close the share (or
    // even open another) while this waits.
    const PipeWireScreen* const waiting = stream_.get();
    // Compares against the stream this call created: a close() releases stream_ and a nested
    // open() replaces it, and in both cases this wait must stop without touching what is there
    // now.
    const auto stillWaiting = [&] { return stream_.get() == waiting; };
    // Published so close() can quit this loop from inside an event the loop dispatches.
    waitLoop_ = &loop;
    const auto unhook = qScopeGuard([this] { waitLoop_ = nullptr; });
    while (stillWaiting() && !stream_->hasFrame() && endedWhileOpening_.isEmpty() && deadline.isActive())
        loop.exec();
    // Nothing is closed here: stream_ was already released, or now belongs to a newer open().
    if (!stillWaiting()) {
        failure_ = QStringLiteral("屏幕共享在等待第一幅画面时已关闭。");
        logLine(failure_);
        return false;
    }
    if (!stream_->hasFrame()) {
        // endedWhileOpening_ holds the reason streamEnded recorded while opening_ was set; when
        // empty, the deadline ran out.
        failure_ = endedWhileOpening_.isEmpty() ? QStringLiteral("屏幕流没有送来画面。") : endedWhileOpening_;
        logLine(failure_);
        close();
        return false;
    }
    logLine(QStringLiteral("screen stream: %1x%2, video format %3, pointer %4")
                .arg(stream_->size().width())
                .arg(stream_->size().height())
                .arg(stream_->format())
                .arg(stream_->cursorFromMetadata() ? QStringLiteral("from metadata")
                                                   : QStringLiteral("drawn in by the desktop")));
    return true;
}

void PortalScreenGrabber::close() {
    resizeWatch_.stop();
    if (waitLoop_) waitLoop_->quit();
    // The stream may be ending inside one of its own callbacks; a late
    // signal of it must not reach the next share.
    if (stream_) {
        stream_->disconnect(this);
        // stream_ becomes null at once, so isOpen() and grabs fail immediately, while the object
        // itself is destroyed later from the event loop.
        stream_.release()->deleteLater();
    }
    portal_->close();
}

void PortalScreenGrabber::streamEnded(const QString& why) {
    if (opening_) {
        // open() gives up on its own and says why.
        endedWhileOpening_ = why;
        return;
    }
    // An end signal arriving after close() finds no stream and is ignored.
    if (!stream_) return;
    logLine(QStringLiteral("screen share ended: ") + why);
    failure_ = why;
    close();
    // lost runs from a zero-delay timer rather than inside the stream's or portal's signal, so its
    // handler may reopen the share; the lambda checks lost again because it may have been cleared
    // in between.
    if (lost)
        QTimer::singleShot(0, this, [this, why] {
            if (lost) lost(why);
        });
}

bool PortalScreenGrabber::grabView(screen::ScreenView& view) {
    if (!stream_) return false;
    if (!stream_->view(view)) {
        // Counted for the resize watch: frames that arrive but cannot be read also mean the share
        // has stalled.
        ++failedSinceResize_;
        return false;
    }
    viewedSinceResize_ = true;
    // maybeChanged is true only when takeDamage returns a non-empty region.
    view.maybeChanged = !stream_->takeDamage().isEmpty();
    return true;
}

bool PortalScreenGrabber::grab(int left, int top, screen::Picture& picture) {
    screen::ScreenView view;
    if (!stream_ || !stream_->view(view)) return false;
    stream_->takeDamage();
    const QSize size = stream_->size();
    const int w = picture.width, h = picture.height;
    // The rectangle must lie wholly inside the frame; on a 1920x1080 stream, left 1800 with width
    // 200 gives 2000 > 1920 and fails.
    if (w <= 0 || h <= 0 || left < 0 || top < 0 || left + w > size.width() || top + h > size.height())
        return false;
    for (int y = 0; y < h; ++y) {
        // Source pixels are 4 bytes; the row start is (top + y) * stride + left * 4, computed in
        // size_t.
        const std::uint8_t* src = view.data + std::size_t(top + y) * view.stride + std::size_t(left) * 4;
        if (picture.bits == 32) {
            screen::copyColour32(picture.row(y), src, std::size_t(w));
            continue;
        }
        // Other depths build each pixel as 0xRRGGBB from source bytes 2, 1 and 0, so the source
        // byte order is blue, green, red, then a fourth byte.
        for (int x = 0; x < w; ++x, src += 4)
            picture.setRgb(x, y, std::uint32_t(src[2]) << 16 | std::uint32_t(src[1]) << 8 | src[0]);
    }
    return true;
}

screen::CursorImage PortalScreenGrabber::cursor() {
    // Without cursor metadata the desktop draws the pointer into the frames.
    if (!stream_ || !stream_->cursorFromMetadata()) return {};
    return stream_->cursor();
}

bool PortalScreenGrabber::pointerInPicture() const {
    return !stream_ || !stream_->cursorFromMetadata();
}

bool PortalScreenGrabber::pointerPosition(int& x, int& y) const {
    // Only cursor metadata gives a position; with the pointer drawn into the frames the pointer
    // hook posts nothing.
    if (!stream_ || !stream_->cursorFromMetadata()) return false;
    const screen::CursorImage c = stream_->cursor();
    x = c.x;
    y = c.y;
    return true;
}

} // namespace platform
