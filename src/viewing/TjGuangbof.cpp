#include "TjGuangbof.h"

#include "LabelDrag.h"
#include "Tutoring.h"
#include "VirtualKeys.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <optional>

namespace viewing {

TjGuangbof::TjGuangbof(Tutoring& tutoring, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), t_(tutoring) {
    setObjectName(QStringLiteral("jGuangbof"));
    setWindowTitle(QStringLiteral("接收学生屏幕信息"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setAutoFillBackground(true);
    new LabelDrag(label_);
}

void TjGuangbof::place(const QRect& area) {
    setGeometry(area);
    if (picture_.size() != area.size()) picture_ = QImage(area.size(), QImage::Format_RGB32);
    picture_.fill(Qt::black);
}

void TjGuangbof::setSeatLabel(const QString& text) {
    seatText_ = text;
    label_->setText(text);
    labelToRightEdge();
}

void TjGuangbof::setSeedNote(const QString& text) {
    label_->setText(text.isEmpty() ? seatText_ : seatText_ + QLatin1Char('\n') + text);
    labelToRightEdge();
}

void TjGuangbof::labelToRightEdge() {
    label_->adjustSize();
    label_->move(width() - label_->width(), 0);
}

void TjGuangbof::blank() {
    picture_.fill(Qt::black);
    update();
}

bool TjGuangbof::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && isVisible()) t_.FormActivate();
    return QWidget::event(e);
}

void TjGuangbof::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.drawImage((width() - picture_.width()) / 2, (height() - picture_.height()) / 2, picture_);
}

namespace {
std::optional<InputInjector::Button> buttonOf(Qt::MouseButton b) {
    if (b == Qt::LeftButton) return InputInjector::Button::Left;
    if (b == Qt::RightButton) return InputInjector::Button::Right;
    return std::nullopt;
}
} // namespace

// The viewer covers the desktop, so what the student injects there arrives
// here too; sent on, it would come back to the student as the teacher's input.
bool TjGuangbof::echoOfButton(QMouseEvent* e, bool down) {
    const auto b = buttonOf(e->button());
    return b && t_.seatInput().echoOfButton(*b, down);
}

void TjGuangbof::mousePressEvent(QMouseEvent* e) {
    if (echoOfButton(e, true)) return;
    t_.pointerEvent(513, e->globalPosition().toPoint());
}

void TjGuangbof::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->globalPosition().toPoint();
    if (t_.seatInput().echoOfMove(p.x(), p.y())) return;
    t_.pointerEvent(512, p);
}

void TjGuangbof::mouseReleaseEvent(QMouseEvent* e) {
    if (echoOfButton(e, false)) return;
    t_.pointerEvent(514, e->globalPosition().toPoint());
    // The student expects a right click as down, up, then the menu's
    // opening, whichever of press or release opens menus on this desktop.
    if (e->button() == Qt::RightButton) t_.rightClickMenu(e->globalPosition().toPoint());
}

void TjGuangbof::contextMenuEvent(QContextMenuEvent* e) {
    // The menu is empty: only the texts of its opening go out (for the mouse
    // after the button's release, above).
    if (e->reason() != QContextMenuEvent::Mouse) t_.rightClickMenu(e->globalPos());
}

void TjGuangbof::keyPressEvent(QKeyEvent* e) {
    const int vk = virtualKeyOf(e->key(), e->modifiers());
    // Also keeps the student's own Shift+F11 from closing the session.
    if (!e->isAutoRepeat() && t_.seatInput().echoOfKey(vk, true)) return;
    t_.FormKeyDown(vk, e->modifiers() & Qt::ShiftModifier);
}

void TjGuangbof::keyReleaseEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;
    const int vk = virtualKeyOf(e->key(), e->modifiers());
    if (t_.seatInput().echoOfKey(vk, false)) return;
    t_.FormKeyUp(vk);
}

void TjGuangbof::closeEvent(QCloseEvent* e) {
    // Closed by the desktop rather than Shift+F11: the same closing, so the
    // students are told and the sockets close.
    e->ignore();
    t_.closeViewer();
}

} // namespace viewing
