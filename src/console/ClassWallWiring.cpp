/*
 * Wires the class wall to the main window and the monitoring window through callbacks and signal
 * connections, and adds a button and a menu entry that open the wall. Before it opens, the wall
 * closes the monitoring window, and the monitoring window closes the wall, so only one holds
 * picture mode. BesideButton is a child of the button, so it is deleted with it. It follows the
 * anchor by watching the anchor's move, resize and show events.
 */
#include "ClassWallWiring.h"

#include "TForm1.h"
#include "platform/Dialogs.h"
#include "roster/StudentRoster.h"
#include "viewing/TPingMuf.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPushButton>

namespace {

// Keeps the wall's narrow button on the right end of the monitoring button,
// wherever the main window's layout puts that one. It stays inside the
// button column: anything further right would widen the main window.
class BesideButton : public QObject {
public:
    BesideButton(QWidget* anchor, QWidget* button) : QObject(button), anchor_(anchor), button_(button) {
        anchor->installEventFilter(this);
        place();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
            place();
        // Returning false lets the anchor handle every event as usual.
        return false;
    }

private:
    static constexpr int kWidth = 22;
    void place() {
        // The button covers the anchor's rightmost 22 pixels. For example, an anchor at x 100 with
        // width 80 puts the button at x 158, ending at 180.
        button_->setGeometry(anchor_->x() + anchor_->width() - kWidth, anchor_->y(), kWidth,
                             anchor_->height());
        // The button overlaps the anchor, so it is raised to stay visible above it.
        button_->raise();
    }
    QWidget* anchor_;
    QWidget* button_;
};

} // namespace

void attachClassWall(TForm1& form, viewing::ClassWall& wall, viewing::Monitoring& monitoring) {
    wall.windowParent = &form;
    wall.seatCaption = [&form](int seat) {
        StudentRoster& r = form.roster();
        // A seat outside the roster gets an empty caption.
        if (seat < 0 || seat >= r.seatCount()) return QString();
        return r.data(r.index(seat), Qt::DisplayRole).toString();
    };
    wall.beforeOpening = [&monitoring] {
        if (viewing::TPingMuf* w = monitoring.window()) w->N3Click();
    };
    monitoring.beforeOpening = [&wall] { wall.close(); };
    // Tutoring and demonstration take the seats' screens: the wall steps aside.
    for (std::function<void()>* start : {&form.links.tutorSeat, &form.links.demonstrateSeat})
        *start = [&wall, then = *start] {
            // The earlier callback is captured by value as then, so the wall closes and the
            // earlier behaviour still runs. An empty earlier callback is skipped. Because of this
            // wrapping, the wall must be attached after those links are set.
            wall.close();
            if (then) then();
        };
    QObject::connect(&wall, &viewing::ClassWall::seatChosen, &monitoring, [&monitoring](int seat) {
        // Only an online seat opens monitoring; any other seat just shows a notice.
        if (monitoring.roster().isOnline(seat))
            monitoring.openOn(seat);
        else
            monitoring.dialogs().information(QStringLiteral("尚未登陆！"), QStringLiteral("提示信息"));
    });

    auto* button = new QPushButton(QStringLiteral("全"), &form);
    button->setObjectName(QStringLiteral("ClassWallButton"));
    button->setToolTip(QStringLiteral("全班屏幕：每位学生的屏幕，轮流刷新"));
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QPushButton::clicked, &wall, &viewing::ClassWall::open);
    if (auto* anchor = form.findChild<QWidget*>(QStringLiteral("SpeedButton12")))
        new BesideButton(anchor, button);
    button->show();

    if (QMenu* menu = form.popupMenu()) {
        QAction* entry = menu->addAction(QStringLiteral("全班屏幕(&W)"));
        entry->setObjectName(QStringLiteral("ClassWallItem"));
        QObject::connect(entry, &QAction::triggered, &wall, &viewing::ClassWall::open);
    }
}
