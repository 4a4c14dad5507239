#pragma once
// The pointer watcher's message to the main window: a posted QEvent of the
// type registered under the name "WM_MOUSEPOS", carrying the lParam encoding:
// written in decimal it has 9 digits, digit 1 is a marker (always 1 here),
// digits 2..5 are x and 6..9 are y, in screen pixels, zero-padded.
#include <QEvent>
#include <QPoint>

// The event type registered for a message name; the same name gives the same
// type for the whole process. Main thread.
QEvent::Type registeredMessage(const char* name);

class PointerMessage : public QEvent {
public:
    explicit PointerMessage(long lParam) : QEvent(registeredMessage("WM_MOUSEPOS")), lParam(lParam) {}
    long lParam;

    // Position → lParam. Coordinates are clamped to 0..9999.
    static long encode(QPoint screenPos);
};
