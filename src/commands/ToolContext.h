#pragma once
// What the remote-command, discussion and cinema features need from the main
// window: the roster, the boxes, the student links and the parent of their
// windows. The referenced objects are owned by the main window (or main())
// and outlive the features. Main thread only.
#include <QByteArray>
#include <QDialog>
#include <functional>

class ClassroomLinks;
class Dialogs;
class StudentRoster;
class QWidget;

struct ToolContext {
    ToolContext(StudentRoster& r, Dialogs& d, ClassroomLinks& l, QWidget* parent = nullptr)
        : roster(r), dialogs(d), links(l), windowParent(parent) {}

    StudentRoster& roster;
    Dialogs& dialogs;
    ClassroomLinks& links;
    QWidget* windowParent = nullptr; // parent of the feature windows
    // Shows a feature window modally; tests replace it to drive the window.
    std::function<void(QDialog&)> runModal = [](QDialog& d) { d.exec(); };
    // LocalComputerName of the console (GBK).
    std::function<QByteArray()> computerName;
};
