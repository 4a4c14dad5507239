/*
 * Paints the seat icons with QPainter into transparent images. Each icon is a monitor whose screen
 * colour marks the state, with optional overlays such as a padlock, a hand, a restart arrow or a
 * power symbol. Scheduled states add a clock badge in the corner. The image gets the requested
 * device pixel ratio, so all drawing uses 32 x 32 logical coordinates and stays sharp on dense
 * screens.
 */
#include "SeatIconImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// The logical side length that every drawing coordinate below is relative to.
constexpr int S = 32;

// A monitor on its stand; the screen colour tells offline from online.
void drawMonitor(QPainter& p, const QColor& frame, const QColor& screen) {
    // The .5 offsets put the 1-pixel outlines on pixel centres, so antialiasing keeps them crisp
    // at ratio 1.
    p.setPen(QPen(frame.darker(160), 1));
    p.setBrush(frame);
    p.drawRoundedRect(QRectF(2.5, 3.5, 27, 20), 2, 2);
    p.setBrush(screen);
    p.drawRect(QRectF(5.5, 6.5, 21, 14));
    p.setBrush(frame);
    p.drawRect(QRectF(13.5, 23.5, 5, 3));
    p.drawRoundedRect(QRectF(8.5, 26.5, 15, 3), 1, 1);
}

void drawPadlock(QPainter& p, QPointF at, double scale) {
    // save and restore keep the translate and scale from reaching the drawing that follows, such
    // as the clock badge.
    p.save();
    p.translate(at);
    p.scale(scale, scale);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, so this is the 180-degree upper half: the shackle.
    p.drawArc(QRectF(-4, -9, 8, 10), 0, 180 * 16);
    p.drawLine(QPointF(-4, -4), QPointF(-4, -1));
    p.drawLine(QPointF(4, -4), QPointF(4, -1));
    p.setPen(QPen(QColor(120, 80, 0), 1));
    p.setBrush(QColor(240, 190, 30));
    p.drawRoundedRect(QRectF(-6, -2, 12, 10), 1.5, 1.5);
    p.setBrush(QColor(60, 40, 0));
    p.drawEllipse(QPointF(0, 3), 1.4, 1.4);
    p.restore();
}

void drawHand(QPainter& p) {
    p.setPen(QPen(QColor(150, 90, 20), 1));
    p.setBrush(QColor(255, 214, 140));
    // Four fingers and a thumb over a palm: a hand held up.
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(12 + 3.2 * i, 5 + (i == 0 || i == 3 ? 2 : 0), 3, 9), 1.5, 1.5);
    p.drawRoundedRect(QRectF(8, 12, 4, 7), 2, 2);
    p.drawRoundedRect(QRectF(11.5, 12, 13, 9), 3, 3);
}

// A small clock badge in the lower right corner: "something is due".
void drawClockBadge(QPainter& p) {
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(25, 25), 6, 6);
    p.setPen(QPen(QColor(30, 30, 30), 1.5));
    p.drawLine(QPointF(25, 25), QPointF(25, 21));
    p.drawLine(QPointF(25, 25), QPointF(28, 25));
}

void drawRestartArrow(QPainter& p) {
    p.setPen(QPen(QColor(20, 120, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Starting at 60 degrees and sweeping 300 leaves a gap near the top right, where the head
    // drawn below sits.
    p.drawArc(QRectF(10, 7.5, 12, 12), 60 * 16, 300 * 16);
    QPainterPath head;
    head.moveTo(19, 5);
    head.lineTo(23.5, 9);
    head.lineTo(17.5, 11);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 120, 40));
    p.drawPath(head);
}

void drawPowerSymbol(QPainter& p) {
    p.setPen(QPen(QColor(200, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The 60-degree gap is centred at the top, where the vertical stroke of the power sign passes
    // through.
    p.drawArc(QRectF(10, 8, 12, 12), 120 * 16, 300 * 16);
    p.drawLine(QPointF(16, 6.5), QPointF(16, 13));
}

} // namespace

QImage seatIconImage(SeatIcon icon, qreal devicePixelRatio) {
    // A zero or negative ratio falls back to 1.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Rounded up so no logical pixel is cut off: a ratio of 1.25 gives a 40-pixel side, and 1.1
    // gives 36.
    const int side = qCeil(S * ratio);
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    // A new QImage's contents are undefined, so the fill gives the transparent background every
    // icon needs.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor frame(200, 204, 212);
    const QColor greyFrame(170, 170, 170);
    // A SeatIcon outside these cases returns the transparent image with nothing drawn.
    switch (icon) {
    case SeatIcon::Offline:
        drawMonitor(p, greyFrame, QColor(90, 90, 90));
        p.setPen(QPen(QColor(140, 140, 140), 1));
        p.drawLine(QPointF(8, 9), QPointF(24, 18)); // a dark, dead screen
        break;
    case SeatIcon::Online:
        drawMonitor(p, frame, QColor(40, 150, 230));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 210, 90));
        p.drawRect(QRectF(6, 15, 20.5, 5.5));
        break;
    case SeatIcon::Locked:
        drawMonitor(p, frame, QColor(40, 60, 110));
        drawPadlock(p, QPointF(16, 13), 1.0);
        break;
    case SeatIcon::HandRaised:
        drawMonitor(p, frame, QColor(40, 150, 230));
        drawHand(p);
        break;
    case SeatIcon::LockScheduled:
        drawMonitor(p, frame, QColor(40, 150, 230));
        drawPadlock(p, QPointF(14, 13), 0.9);
        drawClockBadge(p);
        break;
    case SeatIcon::RestartScheduled:
        drawMonitor(p, frame, QColor(230, 240, 250));
        drawRestartArrow(p);
        drawClockBadge(p);
        break;
    case SeatIcon::ShutdownScheduled:
        drawMonitor(p, frame, QColor(230, 240, 250));
        drawPowerSymbol(p);
        drawClockBadge(p);
        break;
    }
    return img;
}
