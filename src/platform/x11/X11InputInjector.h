#pragma once
// InputInjector through the XTest extension on the application's own X
// connection. Without the xcb platform or XTest every call does nothing.
#include "platform/InputInjector.h"

class X11InputInjector : public InputInjector {
public:
    X11InputInjector();
    bool available() const { return display_ != nullptr; }

    void movePointer(int x, int y) override;
    void button(Button which, bool down) override;
    void key(int virtualKey, bool down) override;

    // The X keysym of a virtual-key code; 0 when there is none.
    static unsigned long keysymOf(int virtualKey);

private:
    void* display_ = nullptr; // Display*, owned by Qt
};
