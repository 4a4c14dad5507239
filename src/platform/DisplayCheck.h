#pragma once
// Whether Qt will find a window system, asked before QApplication exists:
// without one, Qt aborts with several lines of its own; the console says
// why in one line instead.
#include <QString>

// platform and display are Qt's -platform and -display options (empty when
// not given). Empty result: go ahead. Otherwise one line for standard error.
// Only the X11 platform (Qt's default here) is checked; offscreen, minimal
// and the others are left to Qt.
QString displayProblem(const QString& platform, const QString& display);
