// Probe: the broadcast is stopped (the grabber closed, as the tray's stop
// does) while open() waits for the stream's first frame, or with "early"
// while it still waits for the portal.
#include "platform/wayland/PortalScreenGrabber.h"
#include "platform/wayland/ScreenCastPortal.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::PortalScreenGrabber grabber(platform::ScreenCastPortal::defaultTokenFile());
    const bool early = argc > 1 && QByteArray(argv[1]) == "early";
    bool closed = false;
    QTimer stopper;
    stopper.setInterval(0);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // The node is known once Start answered: from then on open() only
        // connects the stream and waits for its first frame.
        if (!closed && (early || grabber.portal().node() != 0)) {
            std::fprintf(stderr, "probe: closing while open() waits (node %u)\n", grabber.portal().node());
            closed = true;
            grabber.close();
        }
    });
    stopper.start();
    const bool ok = grabber.open();
    std::fprintf(stderr, "probe: open returned %d, closed during open %d\n", int(ok), int(closed));
    return 0;
}
