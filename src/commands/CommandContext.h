#pragma once
// What every classroom command needs from the main window: the roster, the
// boxes, the student links, teacher.ini, and the parent of its windows. The
// referenced objects are owned by the main window (or main()) and outlive
// the feature objects. Main thread only.
#include <QDialog>
#include <QString>
#include <functional>

class ClassroomLinks;
class Dialogs;
class StudentRoster;
class QWidget;

struct CommandContext {
    StudentRoster& roster;
    Dialogs& dialogs;
    ClassroomLinks& links;
    QString iniPath;                 // teacher.ini
    QWidget* windowParent = nullptr; // parent of the feature windows
    // Shows a feature window modally; tests replace it to drive the window.
    std::function<void(QDialog&)> runModal = [](QDialog& d) { d.exec(); };
};
