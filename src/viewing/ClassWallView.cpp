#include "ClassWallView.h"

#include "ClassWall.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace viewing {

namespace {
constexpr int kCaptionHeight = 20;
constexpr int kGap = 4;
} // namespace

ClassWallView::ClassWallView(ClassWall& wall, QWidget* parent) : QWidget(parent, Qt::Window), wall_(wall) {
    setObjectName(QStringLiteral("ClassWall"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("全班屏幕"));
    const QScreen* s = QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    setGeometry(area);
    connect(&wall_, &ClassWall::tileChanged, this, [this](int seat) { update(tileRect(seat)); });
}

int ClassWallView::columns() const {
    const int n = qMax(1, wall_.seatCount());
    // Tiles of the screen's shape: as many columns as keep them largest.
    int best = 1;
    double bestScale = 0;
    for (int cols = 1; cols <= n; ++cols) {
        const int rows = (n + cols - 1) / cols;
        const double w = double(width()) / cols;
        const double h = double(height()) / rows - kCaptionHeight;
        const double scale = std::min(w / 4.0, h / 3.0);
        if (scale > bestScale) {
            bestScale = scale;
            best = cols;
        }
    }
    return best;
}

QRect ClassWallView::tileRect(int seat) const {
    const int n = qMax(1, wall_.seatCount());
    const int cols = columns();
    const int rows = (n + cols - 1) / cols;
    const int w = width() / cols;
    const int h = height() / rows;
    return QRect((seat % cols) * w, (seat / cols) * h, w, h);
}

QRect ClassWallView::pictureRect(int seat) const {
    return tileRect(seat).adjusted(kGap, kGap, -kGap, -kCaptionHeight);
}

int ClassWallView::seatAt(QPoint point) const {
    for (int k = 0; k < wall_.seatCount(); ++k)
        if (tileRect(k).contains(point)) return k;
    return -1;
}

void ClassWallView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), QColor(32, 32, 32));
    for (int k = 0; k < wall_.seatCount(); ++k) {
        const QRect tile = tileRect(k);
        if (!tile.intersects(event->rect())) continue;
        const ClassWall::Tile& t = wall_.tile(k);
        const QRect area = pictureRect(k);
        p.fillRect(area, Qt::black);
        if (!t.picture.isNull()) {
            const QSize fit = t.picture.size().scaled(area.size(), Qt::KeepAspectRatio);
            const QRect target(area.x() + (area.width() - fit.width()) / 2,
                               area.y() + (area.height() - fit.height()) / 2, fit.width(), fit.height());
            p.drawImage(target, t.picture);
        }
        const QString state = ClassWall::stateText(t.state);
        if (!state.isEmpty() && t.state != ClassWall::TileState::Fetching) {
            p.setPen(Qt::yellow);
            p.drawText(area, Qt::AlignCenter, state);
        }
        p.setPen(t.state == ClassWall::TileState::Fetching ? Qt::green : Qt::white);
        p.drawText(QRect(tile.x(), area.bottom() + 1, tile.width(), kCaptionHeight), Qt::AlignCenter,
                   wall_.captionOf(k));
    }
}

void ClassWallView::mouseDoubleClickEvent(QMouseEvent* event) {
    const int seat = seatAt(event->position().toPoint());
    if (seat >= 0) emit tileDoubleClicked(seat);
}

void ClassWallView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClassWallView::closeEvent(QCloseEvent* event) {
    emit closed();
    QWidget::closeEvent(event);
}

} // namespace viewing
