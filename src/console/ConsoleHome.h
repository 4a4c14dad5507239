#pragma once
// The console's home folder: teacher.ini, back.bmp, default.mskn, skins/ and
// the outside-program launchers, all read and written there.
//
// Run from the build tree, the home is the program's folder (the build copies
// the resources beside the program). An installed console finds its shared
// resources at <program folder>/<ResourcesFromProgram> and works in a
// per-user folder instead, made from those resources at the first start.
// --home DIR overrides both. Main thread, before any window exists.
#include <QString>

namespace ConsoleHome {

// The installed resource folder seen from the program's folder; set by the
// build from the install layout (bin/ -> share/teacher/).
QString resourcesFromProgram();

// The shared resource folder of an installed program in programDir, or an
// empty text when the program runs from a build tree.
QString installedResources(const QString& programDir);

// The per-user home of an installed console: $XDG_DATA_HOME/teacher when that
// variable holds an absolute path, else ~/.local/share/teacher.
QString userHome();

struct Choice {
    QString folder;    // the home folder the console uses
    QString resources; // fill it from here when it is missing; empty: use it as it is
};

// homeOption is the value of --home (empty when not given).
Choice choose(const QString& programDir, const QString& homeOption);

struct Failure {
    QString folder; // the folder that could not be made or written
    QString reason; // the system's text
};

// Makes sure folder is a writable folder. A missing folder is made from
// resources: copied into a hidden sibling first and renamed into place only
// when complete, so a failed or interrupted fill never leaves anything at
// folder (the sibling of a killed fill is removed at the next start). An
// existing folder gets what it lacks of the resources (each file whole);
// nothing in it is ever replaced. Returns the failure, or an empty Failure
// (folder empty) on success.
Failure prepare(const QString& folder, const QString& resources);

// The message box text and the one-line standard-error text for a failure.
QString messageText(const Failure& failure);
QString errorLine(const Failure& failure);

} // namespace ConsoleHome
