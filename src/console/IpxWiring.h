#pragma once
// Joins the IPX screen broadcast to the main window: its two menu entries,
// the tray icon's stop, the pointer reports and the note of which IPX
// transport runs (in the window title).
#include "ipx/IpxBroadcast.h"

#include <QByteArray>
#include <functional>

class TForm1;
namespace broadcast {
class ScreenBroadcast;
}

// cursorName: the X name of the pointer shown now. All must outlive the window's use.
void attachIpxBroadcast(TForm1& form, ipx::IpxBroadcast& ipx, broadcast::ScreenBroadcast& screenBroadcast,
                        std::function<QByteArray()> cursorName);

// The transport from the command line (mode, port; empty/0: not given) and
// [IPX] UdpPort of teacher.ini.
ipx::IpxNetwork ipxNetworkFor(const QString& iniPath, const QString& mode, int port);
