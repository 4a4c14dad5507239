#pragma once
// InputInjector for tests: records every call as a short text, in order
// ("move 10 20", "left down", "right up", "key 65 down").
#include "InputInjector.h"

#include <QString>
#include <QStringList>

class FakeInputInjector : public InputInjector {
public:
    void movePointer(int x, int y) override { calls << QStringLiteral("move %1 %2").arg(x).arg(y); }
    void button(Button which, bool down) override {
        calls << QStringLiteral("%1 %2").arg(which == Button::Left ? "left" : "right", down ? "down" : "up");
    }
    void key(int virtualKey, bool down) override {
        calls << QStringLiteral("key %1 %2").arg(virtualKey).arg(down ? "down" : "up");
    }
    QStringList calls;
};
