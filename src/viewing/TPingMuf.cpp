/*
 * Shows one seat's screen pictures in a frameless window and drives their requests through
 * Monitoring. N5Click, step and FormShow ask for a picture and start timer1_, which polls the
 * transfer's MonitorImageReady flag. pictureDone ends the wait when a transfer finishes without a
 * picture. Timer1Timer takes the decoded picture into picture_, repaints, and gives F1, F4 and
 * close back. timer2_ repeats N5Click for continuous monitoring, timer4_ steps to the next seat
 * when cycling, and step moves currentSeat on the shared roster. Menu actions are found by object
 * name, so enable and item depend on the names the constructor gives them.
 */
#include "TPingMuf.h"

#include "LabelDrag.h"
#include "Monitoring.h"
#include "platform/Dialogs.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace W = CommandWords;
using CommandEnvelope::build;

namespace viewing {

namespace {
// One menu entry: the action's object name, which item and enable look up; its caption; its
// short-cut, where Qt::Key_unknown means none; and the handler connected to triggered.
struct ItemSpec {
    const char* name;
    const char* caption;
    Qt::Key key;
    void (TPingMuf::*slot)();
};
} // namespace

TPingMuf::TPingMuf(Monitoring& monitoring, const QRect& area, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_(monitoring) {
    setObjectName(QStringLiteral("PingMuf"));
    // The close() in N3Click therefore destroys the window, so the destructor's stopReceiving runs
    // on every close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("屏幕监看"));
    setGeometry(area);
    // picture_ has the window's size and RGB32 format, so Timer1Timer can take a full-screen shot
    // of the same size and format as it stands.
    picture_ = QImage(area.size(), QImage::Format_RGB32);
    picture_.fill(Qt::black);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setAutoFillBackground(true);
    new LabelDrag(label_);

    menu_ = new QMenu(this);
    const ItemSpec items[] = {
        {"N5", "下一帧(&N)", Qt::Key_F1, &TPingMuf::N5Click},
        {"N8", "下一位学生(&T)", Qt::Key_F2, &TPingMuf::N8Click},
        {"P1", "上一位学生(&R)", Qt::Key_F3, &TPingMuf::P1Click},
        {"N10", "定时循环监看所有学生(&D)", Qt::Key_unknown, &TPingMuf::N10Click},
        {"D1", "停止循环监看所有学生(&O)", Qt::Key_unknown, &TPingMuf::D1Click},
        {"N7", "保存图片(&P)", Qt::Key_unknown, &TPingMuf::N7Click},
        {"N1", "连续监看此学生(&G)", Qt::Key_F4, &TPingMuf::N1Click},
        {"S1", "停止连续监看(&S)", Qt::Key_F5, &TPingMuf::S1Click},
        {"N3", "关闭窗口(&X)", Qt::Key_unknown, &TPingMuf::N3Click},
    };
    for (const ItemSpec& spec : items) {
        QAction* a = menu_->addAction(QString::fromUtf8(spec.caption));
        a->setObjectName(QString::fromLatin1(spec.name));
        // Entries without a key get no short-cut. F1 to F5 use WindowShortcut, so they fire while
        // this window is active.
        if (spec.key != Qt::Key_unknown) {
            a->setShortcut(QKeySequence(spec.key));
            a->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(a); // short-cuts work without the menu open
        connect(a, &QAction::triggered, this, spec.slot);
    }

    // timer1_ polls for a finished picture every millisecond, and timer2_ paces continuous
    // requests at 100 ms. timer4_ gets its interval in N10Click.
    timer1_.setInterval(1);
    timer2_.setInterval(100);
    connect(&timer1_, &QTimer::timeout, this, &TPingMuf::Timer1Timer);
    connect(&timer2_, &QTimer::timeout, this, &TPingMuf::Timer2Timer);
    connect(&timer4_, &QTimer::timeout, this, &TPingMuf::Timer4Timer);
    // Covers transfers that end without setting MonitorImageReady, which would otherwise leave
    // timer1_ polling.
    connect(&m_, &Monitoring::pictureDone, this, &TPingMuf::pictureDone);
}

TPingMuf::~TPingMuf() {
    // Destroyed without N3 (the console closing): the links read replies again.
    m_.stopReceiving();
}

// Returns null when no child action has that object name; enable then skips the name.
QAction* TPingMuf::item(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

void TPingMuf::enable(std::initializer_list<const char*> names, bool on) {
    for (const char* n : names)
        if (QAction* a = item(n)) a->setEnabled(on);
}

void TPingMuf::FormShow() {
    show();
    // Cleared before polling starts, so Timer1Timer waits for a picture that arrives after this
    // request, not one left from before.
    m_.transfer().MonitorImageReady = false;
    // The first picture is on its way: as after F1, neither F1 nor F4 may ask
    // again before it is shown (a second request restarts the agent's picture
    // under the bytes still coming).
    enable({"N1", "N5"}, false);
    timer1_.start();
}

void TPingMuf::setSeatLabel(const QString& caption) {
    label_->setText(caption);
    labelToRightEdge();
}

void TPingMuf::labelToRightEdge() {
    label_->adjustSize();
    // adjustSize runs first so that width() is the new text's width, which keeps the label flush
    // with the top-right corner.
    label_->move(width() - label_->width(), 0);
}

void TPingMuf::Timer1Timer() {
    // Stops timer1_ before taking the picture, so each ready picture is taken only once.
    if (!m_.transfer().MonitorImageReady) return;
    timer1_.stop();
    const QImage shot = m_.takeDecodedPicture();
    if (!shot.isNull()) {
        // A 1024x768 RGB32 shot in a 1024x768 window replaces picture_. A smaller shot, or one in
        // another format, is painted at the top-left over the previous picture, and the rest
        // stays.
        if (shot.size() == picture_.size() && shot.format() == picture_.format()) {
            picture_ = shot; // a whole screen: no copy
        } else {
            QPainter p(&picture_);
            p.drawImage(0, 0, shot);
        }
        ++shown_;
        update();
    } else {
        // A null picture shows the seat's caption with Monitoring's lastFault instead.
        setSeatLabel(m_.captionOf(m_.roster().currentSeat) + QLatin1Char(' ') + m_.lastFault);
    }
    // F1 and F4 come back only here or in pictureDone, after a picture is shown or has failed.
    enable({"N1", "N5", "N3"}, true);
}

// A transfer that ended without a picture (refused size, seat gone, failed
// request): stop waiting, as a shown picture would.
void TPingMuf::pictureDone() {
    // The picture did arrive, so it is handled at once, as the polling timer would.
    if (m_.transfer().MonitorImageReady) {
        Timer1Timer();
        return;
    }
    // timer1_ is already stopped, by a shown picture, a step or S1Click, so there is no wait to
    // undo.
    if (!timer1_.isActive()) return;
    timer1_.stop();
    setSeatLabel(m_.captionOf(m_.roster().currentSeat) + QLatin1Char(' ') + m_.lastFault);
    enable({"N1", "N5", "N3"}, true);
}

void TPingMuf::N5Click() {
    enable({"N1", "N5"}, false);
    // A failed send goes through S1Click, which stops the timers and re-enables the menu, so the
    // window does not wait for a picture that was never asked for.
    if (!m_.sendToCurrent(build(W::ScreenMonitor()), false)) {
        S1Click();
        return;
    }
    timer1_.start();
}

void TPingMuf::N1Click() {
    // Continuous mode locks navigation and cycling until S1Click. timer2_ then asks for each next
    // picture through Timer2Timer.
    enable({"N5", "N1", "P1", "N8", "N10", "D1"}, false);
    m_.sendToCurrent(build(W::ScreenMonitor()), false);
    timer1_.start();
    timer2_.start();
}

void TPingMuf::Timer2Timer() {
    // Only once the last picture is on the screen.
    if (item("N5")->isEnabled()) N5Click();
}

void TPingMuf::S1Click() {
    m_.sendToCurrent(build(W::MonitorEnd()), false);
    timer1_.stop();
    timer2_.stop();
    // Restores every item N1Click disabled, plus N3.
    enable({"N5", "N1", "N3", "P1", "N8", "N10", "D1"}, true);
    m_.stopReceiving();
    setSeatLabel(m_.captionOf(m_.roster().currentSeat));
}

// With 5 seats, going forward from seat 4 gives 4+1>=5, so seat becomes -1 and then 0. Going back
// from seat 0 gives 5-1=4. A seat above the count also lands on the last seat when going back.
void TPingMuf::step(int delta) {
    StudentRoster& r = m_.roster();
    const int count = r.seatCount();
    // With an empty roster there is nowhere to step, and currentSeat stays as it is.
    if (count <= 0) return;
    // A picture still coming from the seat left behind is not ours any more.
    m_.stopReceiving();
    timer1_.stop();
    int seat = r.currentSeat;
    if (delta > 0) {
        if (seat + 1 >= count) seat = -1;
        seat += 1;
    } else {
        if (seat <= 0 || seat > count) seat = count;
        seat -= 1;
    }
    r.currentSeat = std::int16_t(seat);
    setSeatLabel(m_.captionOf(seat));
    // The old seat's picture is blanked before the new seat's picture is asked for.
    picture_.fill(Qt::black);
    update();
    if (r.isOnline(seat)) {
        // F1/F4 come back when the picture asked for is shown (or fails).
        N5Click();
        enable({"S1"}, true);
    } else {
        setSeatLabel(m_.captionOf(seat) + QStringLiteral("尚未登陆！"));
        // An offline seat cannot be watched continuously, so S1 is disabled as well.
        enable({"N1", "S1"}, false);
    }
}

void TPingMuf::N8Click() {
    step(+1);
}
void TPingMuf::P1Click() {
    step(-1);
}

void TPingMuf::N10Click() {
    enable({"N5", "N8", "N10", "P1", "N7", "N1", "S1"}, false);
    // repeatTime is optional, and 5 seconds is used without it. The clamp keeps the interval
    // between 1 s and 24 h: 0 gives 1000 ms and 100000 gives 86400000 ms.
    const int seconds = m_.repeatTime ? m_.repeatTime() : 5;
    timer4_.setInterval(qBound(1, seconds, 24 * 3600) * 1000);
    timer4_.start();
}

void TPingMuf::Timer4Timer() {
    // Each tick steps forward and wraps from the last seat to the first, so cycling goes round
    // every seat.
    N8Click();
}

void TPingMuf::D1Click() {
    timer4_.stop();
    enable({"N8", "N10", "P1", "N7", "S1"}, true);
    // A picture still coming gives F1/F4 back itself when it is shown.
    if (!timer1_.isActive()) enable({"N5", "N1"}, true);
}

void TPingMuf::N7Click() {
    const QString file = m_.dialogs().saveFileName(QStringLiteral("保存图片"),
                                                   QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("bmp"));
    // A cancelled dialog gives an empty name, and nothing is saved. Otherwise picture_ is saved as
    // shown, which is black if nothing has arrived yet.
    if (file.isEmpty()) return;
    if (!picture_.save(file, "BMP")) {
        m_.dialogs().error(QStringLiteral("图片无法保存到 %1").arg(file));
        return;
    }
    m_.dialogs().information(QStringLiteral("图片保存完成！"), QStringLiteral("提示信息"));
}

void TPingMuf::N3Click() {
    // All timers and receiving stop before close(), so no handler runs on a window being deleted.
    // MonitorEnd goes out only on a connected link.
    timer1_.stop();
    timer2_.stop();
    timer4_.stop();
    m_.stopReceiving();
    if (m_.currentLinkConnected()) m_.sendToCurrent(build(W::MonitorEnd()), false);
    close();
}

void TPingMuf::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Centres the picture: a 1024x768 picture in a 1280x1024 window sits at (128,128). A picture
    // the window's size sits at (0,0), and the outside region is empty.
    const QRect at(QPoint((width() - picture_.width()) / 2, (height() - picture_.height()) / 2),
                   picture_.size());
    // Black only where the picture does not cover the window.
    const QRegion outside = QRegion(event->rect()).subtracted(at);
    for (const QRect& r : outside)
        p.fillRect(r, Qt::black);
    // Draws only the part of the picture inside the dirty rectangle. The source rectangle is
    // shifted into picture coordinates.
    p.drawImage(event->rect().intersected(at), picture_,
                event->rect().intersected(at).translated(-at.topLeft()));
}

void TPingMuf::contextMenuEvent(QContextMenuEvent* event) {
    // Short-cuts work without this popup because each action was also added to the window.
    menu_->popup(event->globalPos());
}

} // namespace viewing
