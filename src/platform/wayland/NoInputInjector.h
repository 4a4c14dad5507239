#pragma once
// Tutoring input where the desktop offers no way to apply it (a Wayland
// session without a RemoteDesktop portal): events are dropped, so tutoring
// shows the student's screen without control. XTest would reach only the
// X clients of such a session, never the teacher's own Wayland windows.
#include "platform/InputInjector.h"

class NoInputInjector : public InputInjector {
public:
    void movePointer(int, int) override {}
    void button(Button, bool) override {}
    void key(int, bool) override {}
};
