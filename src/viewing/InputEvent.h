#pragma once
// The input-event texts that reach the console's WSockethook and their effect
// on its desktop. Key texts (12 bytes or fewer): "down:=" code or "up:=" code,
// code a virtual-key code. Pointer texts: "state:=" code " x:=" X " y:=" Y,
// optionally followed by the "#" suffix the console's own texts carry.
// Pure: the parser reads bytes from the network and never trusts them; a text
// whose numbers do not read as plain decimals is no event at all.
#include <QByteArray>

#include <optional>

class InputInjector;

namespace viewing {

struct InputEvent {
    enum class Kind { KeyDown, KeyUp, Pointer };
    Kind kind = Kind::KeyDown;
    int code = 0; // virtual-key code, or the pointer state code
    int x = 0;
    int y = 0;
    bool operator==(const InputEvent&) const = default;
};

std::optional<InputEvent> parseInputEvent(const QByteArray& text);

// Applies one event: 666 down releases Shift only; other keys go down and,
// unless Shift, Ctrl or Alt (16, 17, 18), up at once; Escape (27) also
// releases the three. Pointer codes 160/512 move, 161/513/515 press the left
// button, 514 releases it, 516/517 press/release the right; others do nothing.
void applyInputEvent(const InputEvent& event, InputInjector& injector);

} // namespace viewing
