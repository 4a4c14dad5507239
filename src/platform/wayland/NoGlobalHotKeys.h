#pragma once
// Hot keys where the desktop offers no global ones (a Wayland session
// without a GlobalShortcuts portal): every registration fails, so the
// features fall back to what they do without the key (the tray stop).
#include "platform/HotKeys.h"

class NoGlobalHotKeys : public HotKeys {
    Q_OBJECT
public:
    using HotKeys::HotKeys;
    bool registerHotKey(int, int, unsigned long) override { return false; }
    void unregisterHotKey(int) override {}
    bool isRegistered(int) const override { return false; }
};
