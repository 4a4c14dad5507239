// The input-event texts a student machine may send to the console: what each
// text reads as, and what it does to the desktop.
#include "viewing/InputEvent.h"
#include "platform/FakeInputInjector.h"

#include <gtest/gtest.h>

using viewing::InputEvent;
using viewing::parseInputEvent;

namespace {

QStringList applied(const QByteArray& text) {
    FakeInputInjector injector;
    if (const auto e = parseInputEvent(text)) viewing::applyInputEvent(*e, injector);
    return injector.calls;
}

TEST(InputEvent, EachTextHasItsEffectOnTheDesktop) {
    const struct {
        const char* text;
        QStringList calls;
    } cases[] = {
        {"down:=65", {"key 65 down", "key 65 up"}},
        {"down:=16", {"key 16 down"}}, // Shift, Ctrl, Alt stay down
        {"down:=17", {"key 17 down"}},
        {"down:=18", {"key 18 down"}},
        {"up:=16", {"key 16 up"}},
        {"down:=666", {"key 16 up"}},
        {"down:=27", {"key 27 down", "key 27 up", "key 16 up", "key 17 up", "key 18 up"}},
        {"up:=27", {"key 27 up", "key 16 up", "key 17 up", "key 18 up"}},
        {"state:=512  x:=100 y:=50", {"move 100 50"}},
        {"state:=160 x:=3 y:=4", {"move 3 4"}},
        {"state:=512  x:=100 y:=50#2", {"move 100 50"}}, // the console's own layout
        {"state:=513  x:=1 y:=1", {"left down"}},
        {"state:=161  x:=1 y:=1", {"left down"}},
        {"state:=515  x:=1 y:=1", {"left down"}},
        {"state:=514  x:=1 y:=1", {"left up"}},
        {"state:=516  x:=1 y:=1", {"right down"}},
        {"state:=517  x:=1 y:=1", {"right up"}},
        {"state:=600  x:=1 y:=1", {}},
        // Not numbers, out of range, or not an event at all: nothing happens.
        {"down:=", {}},
        {"down:=6x5", {}},
        {"down:=99999999999", {}},
        {"up:=", {}},
        {"left:=65", {}},
        {"", {}},
        {"state:=512  x:=abc y:=1", {}},
        {"state:=512  x:=1 y:=", {}},
        {"y:=1 x:=2 state:=512 ", {}},
        {"state:=51299999999999 x:=1 y:=1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applied(c.text), c.calls) << c.text;
}

TEST(InputEvent, KeyTextsAreTwelveBytesAtMostAndLongerTextsArePointerEvents) {
    EXPECT_EQ(parseInputEvent("down:=123456"), (InputEvent{InputEvent::Kind::KeyDown, 123456, 0, 0}));
    // Thirteen bytes: read as a pointer event, which it is not.
    EXPECT_FALSE(parseInputEvent("down:=1234567").has_value());
    EXPECT_EQ(parseInputEvent("state:=513  x:=-5 y:= 7 "),
              (InputEvent{InputEvent::Kind::Pointer, 513, -5, 7}));
}

} // namespace
