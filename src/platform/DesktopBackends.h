#pragma once
// The one place that chooses the screen, pointer and hot-key backends for
// the session the console runs in: X11 (XShm, XFixes, XGrabKey, XTest), or
// Wayland (the ScreenCast portal's PipeWire stream and its cursor metadata;
// no global hot keys; no tutoring input). Made once in main() before the
// main window.
#include "DesktopSession.h"
#include "HotKeys.h"
#include "InputInjector.h"
#include "MouseHook.h"
#include "screen/ScreenGrabber.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct DesktopBackends {
    SessionKind kind = SessionKind::X11;
    std::unique_ptr<screen::ScreenGrabber> screen;
    std::unique_ptr<HotKeys> hotKeys;
    std::unique_ptr<MouseHook> pointer;
    // Where a tutored student's pointer and keys are applied.
    std::unique_ptr<InputInjector> input;
    // The X name of the pointer shown now; empty where the session has none.
    std::function<QByteArray()> cursorName;
    // Bits per pixel of the screen as captured; 0 when unknown (Qt's figure).
    int screenBits = 0;
    // One line for the log: the session and the chosen backends.
    QString summary;
    // For the teacher (tray tooltip); empty on X11, where nothing changes.
    QString note;
    // Shown in the tutoring viewer where tutoring cannot take control.
    QString tutoringNote;
    // The hot keys the session cannot give, as the teacher knows them.
    QStringList unavailableKeys;
    // Where the desktop is asked for hot keys after start: `known` runs from
    // the event loop once it answered (true: unavailableKeys work after all).
    std::function<void(QObject* context, std::function<void(bool offered)> known)> whenHotKeysKnown;
};

DesktopBackends openDesktopBackends(const SessionChoice& session);
