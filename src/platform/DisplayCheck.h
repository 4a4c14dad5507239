#pragma once
// Whether Qt will find a window system, asked before QApplication exists:
// without one, Qt aborts with several lines of its own; the console says
// why in one line instead.
#include <QString>

class DisplayCheck {
public:
    // platform and display are Qt's -platform and -display options (empty
    // when not given). Only the X11 platform (Qt's default here) is checked;
    // offscreen, minimal and the others are left to Qt.
    DisplayCheck(const QString& platform, const QString& display);
    // Keep the object until QApplication has connected: an X server with no
    // other client resets when the check's connection closes, and refuses
    // connections while it does.
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // Empty: go ahead. Otherwise one line for standard error.
    const QString& problem() const { return problem_; }

private:
    QString problem_;
    void* connection_ = nullptr; // the X display, open while the object lives
};
