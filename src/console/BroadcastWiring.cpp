/*
 * Wires the main window and the screen broadcast to each other in both directions: the window's
 * link slots become closures that call the broadcast's handlers, and the broadcast's desk
 * callbacks become closures that act on the window. Every closure captures references only, so
 * nothing here owns or copies form, broadcast or dialogs.
 */
#include "BroadcastWiring.h"

#include "TForm1.h"
#include "TrayControl.h"
#include "broadcast/TGuangbof.h"
#include "platform/MouseHook.h"

#include <QTimer>

broadcast::BroadcastTimers broadcastTimersOf(TForm1& form) {
    broadcast::BroadcastTimers t;
    // findChild gives null when no child QTimer carries that object name, and the null is stored
    // as it is.
    t.Timer1 = form.findChild<QTimer*>(QStringLiteral("Timer1"));
    t.jiantimer = form.findChild<QTimer*>(QStringLiteral("jiantimer"));
    t.QScreenTimer = form.findChild<QTimer*>(QStringLiteral("QScreenTimer"));
    return t;
}

void attachScreenBroadcast(TForm1& form, broadcast::ScreenBroadcast& b, Dialogs& dialogs) {
    form.links.normalBroadcast = [&b] { b.CustomItem7Click(); };
    form.links.classBroadcast = [&b] { b.CustomItem8Click(); };
    form.links.stopBroadcast = [&b] { b.N37Click(); };
    form.links.recoverBroadcast = [&b] { b.MenuItem37Click(); };
    form.links.trayClicked = [&b] { b.TrayIcon1Click(); };
    form.links.slideFrame = [&b] { b.slideKeyPressed(); };
    form.links.sendPointerReport = [&b](const QByteArray& report) { b.sendPointerReport(report); };

    b.desk.selectAll = [&form] { form.MenuItem42Click(); };
    b.desk.hideMainWindow = [&form] { form.hide(); };
    b.desk.showMainWindow = [&form] { form.showNormal(); };
    b.desk.setTrayHint = [&form](const QString& hint) { form.tray().setHint(hint); };
    // The window may have no mouse hook; enabling and disabling then do nothing.
    b.desk.enableMouseHook = [&form] {
        if (form.mouseHook()) form.mouseHook()->EnableMouseHook(&form);
    };
    b.desk.disableMouseHook = [&form] {
        if (form.mouseHook()) form.mouseHook()->DisableMouseHook();
    };
    b.desk.registerSlideKey = [&form] { return form.registerSlideHotKey(); };
    b.desk.unregisterSlideKey = [&form] { form.unregisterSlideHotKey(); };
    b.desk.runSettingsWindow = [&form, &dialogs](broadcast::ScreenBroadcast& broadcast, const QString& mode) {
        // The settings window lives on the stack and exec blocks until it closes, so it is gone
        // before the closure returns.
        broadcast::TGuangbof window(broadcast, dialogs, form.iniPath(), mode, &form);
        window.exec();
    };
}
