/*
 * Sets up a console home in a temporary folder for the GUI tests and builds a TForm1 on it. The
 * constructor copies the background bitmap and every skin file from the resource folder. The write
 * helpers produce GBK teacher.ini files, and create() takes the fixture's fields at that moment as
 * the window's environment. Tests therefore set screen, depth and answers before create() or
 * start(). start() then shows the window and waits for the start-up signal.
 */
#include "ConsoleFixture.h"

#include "base/Gbk.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

// Copies the resources into each fresh home, so every test starts with the bitmap and all skins. A
// default.mskn is never copied.
ConsoleFixture::ConsoleFixture() {
    const QDir resources(QStringLiteral(TEACHER_RESOURCES_DIR));
    QFile::copy(resources.filePath("back.bmp"), home.filePath("back.bmp"));
    QDir().mkpath(home.filePath("skins"));
    for (const QString& name : QDir(resources.filePath("skins")).entryList(QDir::Files))
        QFile::copy(resources.filePath("skins/" + name), home.filePath("skins/" + name));
}

// Truncate replaces any earlier content. The ASSERT returns only from this helper when the open
// fails.
void ConsoleFixture::writeRaw(const QString& name, const QByteArray& bytes) {
    QFile f(home.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that is missing or unreadable gives an empty array, which callers treat as "no such
// file".
QByteArray ConsoleFixture::readRaw(const QString& name) const {
    QFile f(home.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void ConsoleFixture::writeIni(const char* utf8) {
    writeRaw("teacher.ini", gbk::fromUnicode(QString::fromUtf8(utf8)));
}

void ConsoleFixture::writeClassroom(int seats, const char* extraClassLines) {
    QString text =
        QStringLiteral("[CLASS]\r\nSchool_name=第一中学\r\nTeacher_name=王老师\r\nClass_name=二（1）班\r\n"
                       "Course_name=物理\r\npassword=secret\r\nIP=1\r\nstudent_count=%1\r\n%2"
                       "[STUDENT]\r\n")
            .arg(seats)
            .arg(QString::fromUtf8(extraClassLines));
    for (int n = 1; n <= seats; ++n)
        text += QStringLiteral("computer%1=PC%1\r\nIP%1=192.0.2.%1\r\nstudent%1=同学%1\r\n").arg(n);
    text += QStringLiteral("[MESSAGE]\r\nMemo1=明天考试\r\n");
    writeRaw("teacher.ini", gbk::fromUnicode(text));
}

// Screen size, available area, pixel ratio, depth and tray fallback are copied now. cursorName and
// pauses are reached through lambdas on this, so later changes to them are still seen. Assigning
// form destroys any earlier window.
TForm1& ConsoleFixture::create() {
    ConsoleEnvironment env;
    env.home = home.path();
    env.dialogs = &dialogs;
    env.hotKeys = &hotKeys;
    env.mouseHook = &mouseHook;
    env.currentCursorName = [this] { return cursorName; };
    env.screenSize = screen;
    env.availableGeometry = available;
    env.devicePixelRatio = pixelRatio;
    env.screenDepth = screenDepth;
    env.pause = [this](int ms) { pauses << ms; };
    env.trayFallback = trayFallback;
    form = std::make_unique<TForm1>(env);
    return *form;
}

// Reuses a window already made by create(). The spy is connected before show(), so a startedUp
// emitted during showing is not missed. The wait lasts up to 10 seconds.
TForm1& ConsoleFixture::start() {
    TForm1& f = form ? *form : create();
    QSignalSpy started(&f, &TForm1::startedUp);
    f.show();
    EXPECT_TRUE(started.wait(10000)) << "start-up did not finish";
    return f;
}
