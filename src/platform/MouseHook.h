#pragma once
// The pointer watcher behind EnableMouseHook/DisableMouseHook: while enabled,
// every movement of the pointer anywhere on the screen posts a PointerMessage
// to the registered window. Main thread.
#include <QObject>

class MouseHook {
public:
    virtual ~MouseHook() = default;
    // Starts posting to window (not owned; must outlive the hook or be
    // disabled first). Enabling again switches the target.
    virtual void EnableMouseHook(QObject* window) = 0;
    // Stops posting; harmless when not enabled.
    virtual void DisableMouseHook() = 0;
    virtual bool enabled() const = 0;
};
