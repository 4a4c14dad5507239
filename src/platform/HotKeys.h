#pragma once
// System-wide hot keys: a registered key combination is delivered as
// activated(id) wherever the focus is. Main thread.
#include <QObject>

class HotKeys : public QObject {
    Q_OBJECT
public:
    enum Modifier { Alt = 1, Control = 2, Shift = 4 };
    using QObject::QObject;
    // keysym is an X keysym (e.g. 0xff08 BackSpace, 0xffc8 F11). Returns false
    // when the combination cannot be grabbed (another program holds it).
    virtual bool registerHotKey(int id, int modifiers, unsigned long keysym) = 0;
    virtual void unregisterHotKey(int id) = 0;
    virtual bool isRegistered(int id) const = 0;

signals:
    void activated(int id);
};
