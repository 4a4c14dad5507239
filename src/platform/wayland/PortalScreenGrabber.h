#pragma once
// The screen of a Wayland session: the ScreenCast portal's PipeWire stream
// of the whole monitor. open() asks the portal (the teacher consents once;
// later starts reuse the stored restore token) and waits for the first
// frame; close() ends the share. While open, grabs read the newest frame;
// no frame since the last grab means nothing changed. A stream that ends
// (the share stopped from the desktop, PipeWire gone) is reported once
// through `lost`; grabs then fail, so nothing stale or black is ever sent.
// Main thread only.
#include "screen/ScreenGrabber.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

namespace platform {

class PipeWireScreen;
class ScreenCastPortal;

class PortalScreenGrabber : public QObject, public screen::ScreenGrabber {
    Q_OBJECT
public:
    explicit PortalScreenGrabber(QString tokenFile, QObject* parent = nullptr);
    ~PortalScreenGrabber() override;

    int screenWidth() const override;
    int screenHeight() const override;
    int screenBitsPerPixel() const override { return 32; }
    bool grab(int left, int top, screen::Picture& picture) override;
    bool grabView(screen::ScreenView& view) override;
    screen::CursorImage cursor() override;
    // Without cursor metadata the desktop draws the pointer into the frames.
    bool pointerInPicture() const override;
    bool open() override;
    void close() override;
    QString failure() const override { return failure_; }

    bool isOpen() const;
    // The pointer's position from the stream; false when it gives none.
    bool pointerPosition(int& x, int& y) const;
    const ScreenCastPortal& portal() const { return *portal_; }

private:
    void streamEnded(const QString& why);

    std::unique_ptr<ScreenCastPortal> portal_;
    std::unique_ptr<PipeWireScreen> stream_;
    QString failure_;
    QString endedWhileOpening_;
    // Armed when the frames change size: a desktop that sends none at the
    // new size has stopped the share in all but name.
    QTimer resizeWatch_;
    quint64 framesAtResize_ = 0;
    bool viewedSinceResize_ = true;
    int failedSinceResize_ = 0;
    bool opening_ = false;
    // open()'s wait for the first frame, which a close() ends.
    QEventLoop* waitLoop_ = nullptr;
};

} // namespace platform
