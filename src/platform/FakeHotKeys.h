#pragma once
// HotKeys for tests: records registrations; press() delivers a key as the
// desktop would.
#include "HotKeys.h"

#include <QHash>

class FakeHotKeys : public HotKeys {
    Q_OBJECT
public:
    using HotKeys::HotKeys;
    struct Combo {
        int modifiers;
        unsigned long keysym;
    };
    bool registerHotKey(int id, int modifiers, unsigned long keysym) override;
    void unregisterHotKey(int id) override { keys.remove(id); }
    bool isRegistered(int id) const override { return keys.contains(id); }
    // Emits activated for the registered id of this combination, if any.
    bool press(int modifiers, unsigned long keysym);

    QHash<int, Combo> keys;
};
