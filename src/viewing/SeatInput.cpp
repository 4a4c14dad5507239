/*
 * Wraps the desktop injector so that the tutored seat's input is both played and recorded. Each
 * call updates the held keys or buttons, queues a timed Injected entry, and then reaches the
 * desktop. The echoOf methods check desktop events against that queue and drop what matches, so an
 * injected event reported back is recognised once.
 */
#include "SeatInput.h"

#include <chrono>

namespace viewing {
namespace {

// The left and right variants of Shift, Ctrl and Alt arrive back as the
// plain modifier's code.
int plainKey(int vk) {
    switch (vk) {
    case 0xA0:
    case 0xA1:
        return 16;
    case 0xA2:
    case 0xA3:
        return 17;
    case 0xA4:
    case 0xA5:
        return 18;
    default:
        return vk;
    }
}

constexpr std::size_t kMaxRemembered = 256;

} // namespace

SeatInput::SeatInput(InputInjector& desktop)
    : now([] {
          return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
      }),
      desktop_(desktop) {}

void SeatInput::remember(Kind kind, int a, int b) {
    const qint64 t = now();
    // Entries older than kEchoWindowMs are dropped first, and the oldest also goes once the queue
    // reaches 256, so a seat whose events never come back cannot grow it.
    while (!recent_.empty() && (t - recent_.front().at > kEchoWindowMs || recent_.size() >= kMaxRemembered))
        recent_.pop_front();
    recent_.push_back({kind, a, b, t});
}

bool SeatInput::consume(Kind kind, int a, int b) {
    const qint64 t = now();
    while (!recent_.empty() && t - recent_.front().at > kEchoWindowMs)
        recent_.pop_front();
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
        if (it->kind != kind || it->a != a || it->b != b) continue;
        if (kind == Kind::Move) {
            // The desktop may fold several moves into the last one.
            std::erase_if(recent_, [&](const Injected& r) { return r.kind == Kind::Move && r.at <= it->at; });
        } else {
            recent_.erase(it);
        }
        return true;
    }
    return false;
}

void SeatInput::movePointer(int x, int y) {
    remember(Kind::Move, x, y);
    desktop_.movePointer(x, y);
}

void SeatInput::button(Button which, bool down) {
    if (down)
        buttons_.insert(which);
    else
        buttons_.erase(which);
    remember(Kind::Button, int(which), down);
    desktop_.button(which, down);
}

void SeatInput::key(int virtualKey, bool down) {
    if (down)
        keys_.insert(virtualKey);
    else
        keys_.erase(virtualKey);
    // The entry is stored under the plain code while keys_ keeps the exact one, so an echo of
    // either left or right variant matches.
    remember(Kind::Key, plainKey(virtualKey), down);
    desktop_.key(virtualKey, down);
}

void SeatInput::releaseAll() {
    // The sets are copied because key() and button() erase from them during the loop; these
    // releases also pass through remember, so their echoes are recognised too.
    const std::set<int> keys = keys_;
    const std::set<Button> buttons = buttons_;
    for (int vk : keys)
        key(vk, false);
    for (Button b : buttons)
        button(b, false);
}

bool SeatInput::echoOfMove(int x, int y) {
    return consume(Kind::Move, x, y);
}

bool SeatInput::echoOfButton(Button which, bool down) {
    return consume(Kind::Button, int(which), down);
}

bool SeatInput::echoOfKey(int virtualKey, bool down) {
    return consume(Kind::Key, plainKey(virtualKey), down);
}

} // namespace viewing
