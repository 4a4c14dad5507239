#include "viewing/SeatInput.h"
#include "platform/FakeInputInjector.h"
#include "viewing/InputEvent.h"

#include <gtest/gtest.h>

using viewing::SeatInput;
using B = InputInjector::Button;

namespace {

void apply(SeatInput& s, const char* text) {
    const auto e = viewing::parseInputEvent(text);
    ASSERT_TRUE(e) << text;
    viewing::applyInputEvent(*e, s);
}

} // namespace

TEST(SeatInput, ClosingReleasesOnlyWhatTheSeatLeftDown) {
    const struct {
        std::vector<const char*> texts;
        QStringList released;
    } cases[] = {
        {{"down:=17", "down:=16", "down:=18"}, {"key 16 up", "key 17 up", "key 18 up"}},
        {{"down:=16", "up:=16", "down:=65"}, {}},
        {{"down:=16", "down:=666"}, {}}, // 666 lets Shift go
        {{"down:=17", "down:=27"}, {}},  // Escape lets every modifier go
        {{"down:=16", "state:=516  x:=1 y:=2"}, {"key 16 up", "right up"}},
        {{"state:=513  x:=1 y:=2", "state:=514  x:=1 y:=2"}, {}},
    };
    for (const auto& c : cases) {
        FakeInputInjector desktop;
        SeatInput s(desktop);
        for (const char* t : c.texts)
            apply(s, t);
        const qsizetype before = desktop.calls.size();
        s.releaseAll();
        EXPECT_EQ(desktop.calls.mid(before), c.released) << c.texts.front();
        EXPECT_FALSE(s.anythingHeld());
        s.releaseAll();
        EXPECT_EQ(desktop.calls.size(), before + c.released.size()) << "released twice";
    }
}

TEST(SeatInput, AnInjectedEventComesBackOnceAndOnlyWithinTheWindow) {
    FakeInputInjector desktop;
    SeatInput s(desktop);
    qint64 clock = 1000;
    s.now = [&] { return clock; };
    apply(s, "state:=512  x:=41 y:=42");
    apply(s, "state:=513  x:=41 y:=42");
    apply(s, "down:=65");
    s.key(162, true); // left Ctrl comes back as Ctrl
    EXPECT_EQ(desktop.calls,
              (QStringList{"move 41 42", "left down", "key 65 down", "key 65 up", "key 162 down"}));
    // The teacher's own events are not echoes.
    EXPECT_FALSE(s.echoOfMove(41, 43));
    EXPECT_FALSE(s.echoOfButton(B::Right, true));
    EXPECT_FALSE(s.echoOfButton(B::Left, false));
    EXPECT_FALSE(s.echoOfKey(66, true));
    EXPECT_TRUE(s.echoOfMove(41, 42));
    EXPECT_TRUE(s.echoOfButton(B::Left, true));
    EXPECT_TRUE(s.echoOfKey(65, true));
    EXPECT_TRUE(s.echoOfKey(65, false));
    EXPECT_TRUE(s.echoOfKey(17, true));
    // Each counts once: the same event again is the teacher's.
    EXPECT_FALSE(s.echoOfMove(41, 42));
    EXPECT_FALSE(s.echoOfButton(B::Left, true));
    EXPECT_FALSE(s.echoOfKey(65, true));

    // Moves folded into the last: the earlier ones are gone with it.
    apply(s, "state:=512  x:=1 y:=1");
    apply(s, "state:=512  x:=2 y:=2");
    EXPECT_TRUE(s.echoOfMove(2, 2));
    EXPECT_FALSE(s.echoOfMove(1, 1));

    // An event that never came back is forgotten after the window.
    apply(s, "down:=66");
    clock += SeatInput::kEchoWindowMs + 1;
    EXPECT_FALSE(s.echoOfKey(66, true));
}
