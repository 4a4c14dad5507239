#pragma once
// Group discussion: tells the selected students who takes part, then runs the
// discussion window modally. Owned by main() beside the main window; main
// thread only.
#include <QByteArray>
#include <functional>

class TTaoLunf;
struct ToolContext;

class Discussion {
public:
    explicit Discussion(ToolContext& context) : context_(context) {}

    void SpeedButton6Click(); // 分组讨论

    // "教师机:" + the console's name, then "student:>computer" per seat
    // selected and not Offline, each line ending with CR LF.
    QByteArray participantList() const;

    // Called with the window before it is shown (tests drive it from here).
    std::function<void(TTaoLunf&)> onWindow;

private:
    ToolContext& context_;
};
