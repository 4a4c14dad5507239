// Probe: whether the event loop keeps running while the console asks a
// portal that does not answer, and the longest gap between its 50 ms ticks.
#include "platform/wayland/ScreenCastPortal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QElapsedTimer clock, sinceTick;
    clock.start();
    sinceTick.start();
    qint64 longest = 0;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        longest = std::max(longest, sinceTick.restart());
    });
    tick.start(50);
    QTimer::singleShot(0, [&] {
        sinceTick.restart();
        const int ticksBefore = ticks;
        const bool avail = platform::ScreenCastPortal::available(); // as open() asks it
        const int during = ticks - ticksBefore;
        longest = std::max(longest, sinceTick.restart());
        std::printf("available()=%d after %lld ms; ticks while waiting %d; longest stall %lld ms\n",
                    int(avail), (long long)clock.elapsed(), during, (long long)longest);
        std::fflush(stdout);
        app.quit();
    });
    app.exec();
    return 0;
}
