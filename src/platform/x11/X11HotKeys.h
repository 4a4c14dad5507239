#pragma once
// Global hot keys on X11: XGrabKey on the root window of the application's
// own X connection, with the CapsLock and NumLock variants, and a native
// event filter that turns the grabbed key presses into activated(id).
// Only works on the xcb platform; elsewhere registerHotKey returns false.
#include "platform/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

class X11HotKeys : public HotKeys, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11HotKeys(QObject* parent = nullptr);
    ~X11HotKeys() override;

    bool registerHotKey(int id, int modifiers, unsigned long keysym) override;
    void unregisterHotKey(int id) override;
    bool isRegistered(int id) const override { return keys_.contains(id); }

private:
    struct Grab {
        unsigned keycode;
        unsigned mask;
    };
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void ungrab(const Grab& grab);

    void* display_ = nullptr; // Display*, owned by Qt
    unsigned long root_ = 0;
    QHash<int, Grab> keys_;
};
