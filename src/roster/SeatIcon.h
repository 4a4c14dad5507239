#pragma once
// A seat's state, shown as its icon. The values are the image indexes of the
// icon list and are compared as numbers by callers: keep them.
enum class SeatIcon : int {
    Offline = 0,
    Online = 1,
    Locked = 2,
    HandRaised = 3,
    LockScheduled = 4,
    RestartScheduled = 5,
    ShutdownScheduled = 6,
};
constexpr int SeatIconCount = 7;
