/*
 * Connects the IPX broadcast, the main window and the screen broadcast by filling each one's
 * callback slots with lambdas that call across to the others. The window's menu links and tray
 * call into IPX, IPX's desk calls back into the window, and pointer reports go to whichever
 * broadcast is running. ipxNetworkFor builds the transport settings from the command line and
 * teacher.ini.
 */
#include "IpxWiring.h"

#include "PointerReport.h"
#include "TForm1.h"
#include "TrayControl.h"
#include "base/IniFile.h"
#include "broadcast/ScreenBroadcast.h"
#include "platform/CursorTable.h"
#include "platform/MouseHook.h"
#include "platform/PointerMessage.h"

#include <QCursor>
#include <cstdio>

void attachIpxBroadcast(TForm1& form, ipx::IpxBroadcast& ipx, broadcast::ScreenBroadcast& b,
                        std::function<QByteArray()> cursorName) {
    // The window's stop link and the screen broadcast's stop hook both end in IPX1Click.
    form.links.ipxBroadcast = [&ipx] { ipx.CustomItem9Click(); };
    form.links.stopIpxBroadcast = [&ipx] { ipx.IPX1Click(); };
    b.desk.stopIpxBroadcast = [&ipx] { ipx.IPX1Click(); };
    b.desk.ipxScreenLost = [&ipx](const QString& why) { ipx.screenLost(why); };
    // The mouse hook's reports go where the running broadcast sends them.
    form.links.sendPointerReport = [&ipx, &b](const QByteArray& report) {
        // Checked at each report, so the same mouse hook serves whichever broadcast is running
        // when the report is sent.
        if (b.BroadcastMode == broadcast::ScreenBroadcast::IpxBroadcast)
            ipx.sendPointerReport(report);
        else
            b.sendPointerReport(report);
    };
    ipx.desk.hideMainWindow = [&form] { form.hide(); };
    ipx.desk.setTrayHint = [&form](const QString& hint) { form.tray().setHint(hint); };
    ipx.desk.enableMouseHook = [&form] {
        if (form.mouseHook()) form.mouseHook()->EnableMouseHook(&form);
    };
    ipx.desk.disableMouseHook = [&form] {
        if (form.mouseHook()) form.mouseHook()->DisableMouseHook();
    };
    // cursorName is moved into the closure; without one, the report is built with an empty cursor
    // name.
    ipx.desk.pointerReport = [cursorName = std::move(cursorName)] {
        const QByteArray name = cursorName ? cursorName() : QByteArray();
        return PointerReport(PointerMessage::encode(QCursor::pos()), cursor_table::reportIdForName(name));
    };
    // The title is taken once, so each new transport note replaces the previous " — IPX: …" suffix
    // instead of stacking onto it.
    const QString title = form.windowTitle();
    ipx.desk.showTransport = [&form, title](const QString& description) {
        form.setWindowTitle(title + QStringLiteral(" — IPX: ") + description);
        std::fprintf(stderr, "teacher: IPX broadcast on %s\n", description.toLocal8Bit().constData());
    };
}

ipx::IpxNetwork ipxNetworkFor(const QString& iniPath, const QString& mode, int port) {
    ipx::IpxNetwork n;
    // Any other mode text leaves the IpxNetwork default mode.
    if (mode == QLatin1String("native")) n.mode = ipx::IpxNetwork::Native;
    if (mode == QLatin1String("udp")) n.mode = ipx::IpxNetwork::Udp;
    // The ini port is applied first and a valid command-line port overrides it; out-of-range
    // values, 0 included, leave the earlier value.
    const int fromIni = IniFile(iniPath).readInteger("IPX", "UdpPort", 0);
    if (fromIni >= 1 && fromIni <= 65535) n.udpPort = std::uint16_t(fromIni);
    if (port >= 1 && port <= 65535) n.udpPort = std::uint16_t(port);
    return n;
}
