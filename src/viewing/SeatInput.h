#pragma once
// The tutored seat's input on the console's desktop. Passes every call on to
// the desktop's injector and remembers two things: what the seat left down
// (released when tutoring ends, or the teacher's Ctrl or Shift would stay
// held), and what it injected lately, so that the viewer, which covers the
// screen and receives those same events from the desktop, can tell them from
// the teacher's own and does not send them back to the student.
#include "platform/InputInjector.h"

#include <QtGlobal>
#include <deque>
#include <functional>
#include <set>

namespace viewing {

class SeatInput : public InputInjector {
public:
    // An injected event not seen back within this time is taken as lost (a
    // move to where the pointer already was, an event another window took).
    static constexpr qint64 kEchoWindowMs = 1000;

    explicit SeatInput(InputInjector& desktop);

    // A monotonic clock in ms; default the steady clock. Tests may replace it.
    std::function<qint64()> now;

    void movePointer(int x, int y) override;
    void button(Button which, bool down) override;
    void key(int virtualKey, bool down) override;

    // Releases every key and button the seat pressed and did not release.
    void releaseAll();
    bool anythingHeld() const { return !keys_.empty() || !buttons_.empty(); }

    // True, and forgotten, when a desktop event matches one injected within
    // the window. Keys compare by the code the viewer derives from the event.
    bool echoOfMove(int x, int y);
    bool echoOfButton(Button which, bool down);
    bool echoOfKey(int virtualKey, bool down);

private:
    enum class Kind { Move, Button, Key };
    struct Injected {
        Kind kind;
        int a, b; // x, y; button, down; key, down
        qint64 at;
    };
    void remember(Kind kind, int a, int b);
    bool consume(Kind kind, int a, int b);

    InputInjector& desktop_;
    std::set<int> keys_;
    std::set<Button> buttons_;
    std::deque<Injected> recent_;
};

} // namespace viewing
