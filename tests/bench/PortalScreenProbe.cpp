// Opens the Wayland screen through the ScreenCast portal as the console does
// and prints what it gets; with --png FILE saves the first frame, with
// --watch SECONDS counts the frames and the grabs that found a change.
// A tool for the Wayland benchmark and for trying a desktop by hand.
#include "platform/wayland/PortalScreenGrabber.h"
#include "platform/wayland/ScreenCastPortal.h"
#include "screen/FrameSender.h"
#include "screen/Picture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <cstdio>

namespace {
class PrintingTransport : public screen::FrameTransport {
public:
    void sendHeader(const QByteArray& text) override { std::printf("frame %s\n", text.constData()); }
    void sendChunk(const std::uint8_t*, std::size_t) override {}
    void pumpFor(int) override {}
    void sendEndMarker() override {}
    void startFrameDelay() override {}
};
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    platform::PortalScreenGrabber grabber(platform::ScreenCastPortal::defaultTokenFile());
    bool lost = false;
    grabber.lost = [&](const QString& why) {
        std::printf("lost: %s\n", why.toUtf8().constData());
        lost = true;
    };
    if (!grabber.open()) {
        std::printf("open failed: %s\n", grabber.failure().toUtf8().constData());
        return 1;
    }
    std::printf("open %dx%d\n", grabber.screenWidth(), grabber.screenHeight());
    const int png = args.indexOf(QStringLiteral("--png"));
    if (png > 0 && png + 1 < args.size()) {
        screen::ScreenView view;
        if (!grabber.grabView(view)) return 2;
        QImage image(view.data, grabber.screenWidth(), grabber.screenHeight(), int(view.stride),
                     QImage::Format_RGB32);
        image.save(args[png + 1]);
    }
    // --frames SECONDS: the frame sender's loop as a broadcast runs it, every
    // 10 ms, printing each frame's header.
    const int frames = args.indexOf(QStringLiteral("--frames"));
    if (frames > 0 && frames + 1 < args.size()) {
        PrintingTransport transport;
        screen::FrameSender sender(grabber, transport);
        sender.DrawMouse = true;
        sender.kvt_savescreen(true);
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            while (sender.frameInProgress())
                sender.kvt_sendscreen();
            sender.kvt_savescreen(false);
            if (lost || clock.elapsed() > args[frames + 1].toInt() * 1000) app.quit();
        });
        poll.start(10);
        app.exec();
    }
    const int watch = args.indexOf(QStringLiteral("--watch"));
    if (watch > 0 && watch + 1 < args.size()) {
        int grabs = 0, changed = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            screen::ScreenView view;
            if (grabber.grabView(view)) {
                ++grabs;
                changed += view.maybeChanged ? 1 : 0;
            }
            if (lost || clock.elapsed() > args[watch + 1].toInt() * 1000) app.quit();
        });
        poll.start(10);
        app.exec();
        std::printf("grabs %d changed %d, now %dx%d\n", grabs, changed, grabber.screenWidth(),
                    grabber.screenHeight());
        screen::ScreenView view;
        const int after = args.indexOf(QStringLiteral("--png-after"));
        if (after > 0 && after + 1 < args.size() && grabber.grabView(view))
            QImage(view.data, grabber.screenWidth(), grabber.screenHeight(), int(view.stride),
                   QImage::Format_RGB32)
                .save(args[after + 1]);
    }
    grabber.close();
    return lost ? 3 : 0;
}
