#pragma once
// The pointer watcher of a Wayland session: the position comes from the
// screen stream's cursor metadata, polled every 20 ms while enabled; a
// standing pointer posts nothing. Without metadata (or before the stream is
// open) nothing is posted. Main thread.
#include "platform/MouseHook.h"

#include <QPoint>
#include <QPointer>
#include <QTimer>

namespace platform {

class PortalScreenGrabber;

class PortalPointerHook : public MouseHook {
public:
    explicit PortalPointerHook(PortalScreenGrabber& screen);

    void EnableMouseHook(QObject* window) override;
    void DisableMouseHook() override;
    bool enabled() const override { return timer_.isActive(); }

private:
    void poll();

    PortalScreenGrabber& screen_;
    QPointer<QObject> target_;
    QPoint last_{-1, -1};
    QTimer timer_;
};

} // namespace platform
