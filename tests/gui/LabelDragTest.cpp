// The caption of the full-screen views follows the pointer only while a
// button is held on it.
#include "viewing/LabelDrag.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Sends a synthetic mouse event at a global point, with the local position mapped from it. A
// release carries no held buttons; a press or move reports the left button as held.
void send(QWidget* to, QEvent::Type type, QPoint global) {
    const QPointF local = to->mapFromGlobal(global);
    QMouseEvent e(type, local, local, QPointF(global), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &e);
}

// The window's top-left is mapped to global so pointer positions can be given in window
// coordinates.
TEST(LabelDrag, TheCaptionMovesOnlyWhileHeld) {
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    auto* label = new QLabel(QStringLiteral("PC01"), &window);
    label->move(10, 10);
    // Created with the label as its parent, so the label owns it and deletes it.
    new viewing::LabelDrag(label);
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));

    send(label, QEvent::MouseMove, origin + QPoint(50, 60));
    EXPECT_EQ(label->pos(), QPoint(10, 10)) << "moved without a press";
    send(label, QEvent::MouseButtonPress, origin + QPoint(12, 12));
    send(label, QEvent::MouseMove, origin + QPoint(120, 80));
    // The press was 2 px inside the label, yet its top-left lands on the pointer's window position
    // (120, 80), so the grab offset is not kept.
    EXPECT_EQ(label->pos(), QPoint(120, 80));
    send(label, QEvent::MouseButtonRelease, origin + QPoint(120, 80));
    send(label, QEvent::MouseMove, origin + QPoint(200, 200));
    EXPECT_EQ(label->pos(), QPoint(120, 80)) << "moved after the release";
}

} // namespace
