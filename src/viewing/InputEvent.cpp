/*
 * Reads the console's input texts into events and plays them on an InputInjector. Texts over 12
 * bytes are taken as pointer texts, shorter ones as key texts, and any field that does not read as
 * a decimal makes the whole text no event. Modifiers stay held across events until a key-up or
 * Escape releases them.
 */
#include "InputEvent.h"

#include "platform/InputInjector.h"
#include "screen/FrameHeader.h"

namespace viewing {
namespace {

constexpr int kShift = 16, kCtrl = 17, kAlt = 18, kEscape = 27, kReleaseShift = 666;

std::optional<int> number(QByteArray text) {
    text = text.trimmed();
    return screen::parseDecimal32(text.constData(), text.constData() + text.size());
}

std::optional<InputEvent> parsePointer(const QByteArray& text) {
    const qsizetype state = text.indexOf("state:=");
    const qsizetype x = text.indexOf("x:=");
    const qsizetype y = text.indexOf("y:=");
    // Each marker must be present and must start after the end of the one before it: in
    // "state:=512 x:=10 y:=20", state is 0, x is 11 and y is 17.
    if (state < 0 || x < 0 || y < 0 || !(state + 7 <= x && x + 3 <= y)) return std::nullopt;
    QByteArray yText = text.mid(y + 3);
    // The console's own texts end in "#2"; accept the same suffix here.
    if (const qsizetype hash = yText.indexOf('#'); hash >= 0) yText.truncate(hash);
    // Each field runs from the end of its marker to the start of the next marker, and number()
    // trims the space in between, so the x field above reads "10 " as 10.
    const auto code = number(text.mid(state + 7, x - state - 7));
    const auto px = number(text.mid(x + 3, y - x - 3));
    const auto py = number(yText);
    if (!code || !px || !py) return std::nullopt;
    return InputEvent{InputEvent::Kind::Pointer, *code, *px, *py};
}

} // namespace

std::optional<InputEvent> parseInputEvent(const QByteArray& text) {
    if (text.size() > 12) return parsePointer(text);
    if (text.startsWith("down")) {
        if (!text.startsWith("down:=")) return std::nullopt;
        const auto code = number(text.mid(6));
        if (!code) return std::nullopt;
        return InputEvent{InputEvent::Kind::KeyDown, *code, 0, 0};
    }
    if (!text.startsWith("up:=")) return std::nullopt;
    const auto code = number(text.mid(4));
    if (!code) return std::nullopt;
    return InputEvent{InputEvent::Kind::KeyUp, *code, 0, 0};
}

void applyInputEvent(const InputEvent& e, InputInjector& injector) {
    using B = InputInjector::Button;
    switch (e.kind) {
    case InputEvent::Kind::KeyDown:
        if (e.code == kReleaseShift) {
            injector.key(kShift, false);
            return;
        }
        injector.key(e.code, true);
        // Any other key is a full tap, down then up, while Shift, Ctrl and Alt stay down so they
        // can combine with the next key.
        if (e.code != kShift && e.code != kCtrl && e.code != kAlt) injector.key(e.code, false);
        break;
    case InputEvent::Kind::KeyUp:
        injector.key(e.code, false);
        break;
    case InputEvent::Kind::Pointer:
        switch (e.code) {
        case 160:
        case 512:
            injector.movePointer(e.x, e.y);
            break;
        case 161:
        case 513:
        case 515:
            injector.button(B::Left, true);
            break;
        case 514:
            injector.button(B::Left, false);
            break;
        case 516:
            injector.button(B::Right, true);
            break;
        case 517:
            injector.button(B::Right, false);
            break;
        default:
            break;
        }
        return;
    }
    // Reached only after a key-down or key-up of Escape, because pointer events and the Shift
    // release return earlier.
    if (e.code == kEscape)
        for (int k : {kShift, kCtrl, kAlt})
            injector.key(k, false);
}

} // namespace viewing
