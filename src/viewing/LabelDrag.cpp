/*
 * Drags a label by filtering its own mouse events: a press starts the drag, each move places the
 * label's top-left corner at the cursor within its parent, and a release ends it.
 */
#include "LabelDrag.h"

#include <QMouseEvent>
#include <QWidget>

namespace viewing {

LabelDrag::LabelDrag(QWidget* label) : QObject(label), label_(label) {
    label_->installEventFilter(this);
}

bool LabelDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != label_) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        dragging_ = true;
        // Press, move and release are consumed here, so the label itself never sees them during a
        // drag.
        return true;
    case QEvent::MouseMove:
        if (!dragging_) return false;
        label_->move(label_->parentWidget()->mapFromGlobal(
            static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
        return true;
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        return true;
    default:
        return false;
    }
}

} // namespace viewing
