#pragma once
// A console home in a temporary folder and a TForm1 on fakes: scripted
// dialogs, fake hot keys and pointer watcher, a chosen screen size, no waits.
#include "ScriptedDialogs.h"
#include "console/TForm1.h"
#include "platform/FakeHotKeys.h"
#include "platform/FakeMouseHook.h"
#include "platform/PointerMessage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class ConsoleFixture : public ::testing::Test {
protected:
    ConsoleFixture();

    // teacher.ini from UTF-8 text, stored as GBK.
    void writeIni(const char* utf8);
    void writeRaw(const QString& name, const QByteArray& bytes);
    QByteArray readRaw(const QString& name) const;
    // A teacher.ini with `seats` seats and the given extra CLASS lines.
    void writeClassroom(int seats, const char* extraClassLines = "");

    // Creates the window (FormCreate) without showing it.
    TForm1& create();
    // Creates, shows and waits until the start-up sequence has run.
    TForm1& start();

    QTemporaryDir home;
    ScriptedDialogs dialogs;
    FakeHotKeys hotKeys;
    FakeMouseHook mouseHook;
    QSize screen{1024, 768};
    QRect available;      // empty: the whole screen
    qreal pixelRatio = 0; // 0: the window's
    int screenDepth = 24; // bits per pixel
    QByteArray cursorName;
    QList<int> pauses;
    bool trayFallback = true;
    std::unique_ptr<TForm1> form;
};
