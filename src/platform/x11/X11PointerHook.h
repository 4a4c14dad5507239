#pragma once
// The pointer watcher on X11: while enabled it polls the pointer position on
// its own X connection every 20 ms and posts a PointerMessage to the target
// window whenever the position changed (a standing pointer posts nothing).
// Main thread. Without an X display enabling does nothing.
#include "platform/MouseHook.h"

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class X11PointerHook : public MouseHook {
public:
    X11PointerHook();
    ~X11PointerHook() override;

    void EnableMouseHook(QObject* window) override;
    void DisableMouseHook() override;
    bool enabled() const override { return timer_.isActive(); }

    // The X name of the cursor shown now (XFixes), empty when unnamed or
    // when there is no display. Uses the watcher's own connection.
    QByteArray currentCursorName();

private:
    bool open();
    void poll();

    void* display_ = nullptr; // Display*, owned
    QPointer<QObject> target_;
    QPoint last_{-1, -1};
    QTimer timer_;
};
