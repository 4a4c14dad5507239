// Probe: how long the console's event loop stands still while it asks a
// portal that does not answer (the longest gap between 50 ms ticks).
#include "platform/wayland/PortalScreenGrabber.h"
#include "platform/wayland/ScreenCastPortal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QElapsedTimer clock, sinceTick;
    clock.start();
    sinceTick.start();
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    tick.start(50);
    QTimer::singleShot(0, [&] {
        sinceTick.restart();
        const bool avail = platform::ScreenCastPortal::available(); // as at the console's start
        longest = std::max(longest, sinceTick.restart());
        std::printf("available()=%d after %lld ms; longest stall %lld ms\n", int(avail),
                    (long long)clock.elapsed(), (long long)longest);
        app.quit();
    });
    app.exec();
    return 0;
}
