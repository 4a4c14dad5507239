/*
 * Polls the screen grabber's pointer position every 20 ms and posts a PointerMessage to the target
 * window only when the position differs from the last one posted. Enabling resets the last
 * position, so the first position read after enabling is posted.
 */
#include "PortalPointerHook.h"

#include "PortalScreenGrabber.h"
#include "platform/PointerMessage.h"

#include <QCoreApplication>

namespace platform {

PortalPointerHook::PortalPointerHook(PortalScreenGrabber& screen) : screen_(screen) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
}

void PortalPointerHook::EnableMouseHook(QObject* window) {
    if (!window) return;
    target_ = window;
    last_ = {-1, -1};
    timer_.start();
}

void PortalPointerHook::DisableMouseHook() {
    timer_.stop();
    target_ = nullptr;
}

void PortalPointerHook::poll() {
    // A target destroyed while enabled stops the timer on the next tick.
    if (target_.isNull()) {
        DisableMouseHook();
        return;
    }
    int x = 0, y = 0;
    if (!screen_.pointerPosition(x, y)) return;
    const QPoint p(x, y);
    if (p == last_) return;
    last_ = p;
    QCoreApplication::postEvent(target_.data(), new PointerMessage(PointerMessage::encode(p)));
}

} // namespace platform
