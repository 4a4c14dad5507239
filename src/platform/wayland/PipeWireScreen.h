#pragma once
// One PipeWire video stream of a monitor, read on the main thread: the
// stream's loop is driven by a socket notifier on the Qt loop, so every
// callback runs between other handlers and no lock is needed.
//
// The newest buffer is held (the older ones go back to the stream at once),
// so a grab reads the pixels where the producer left them. What changed
// since the last take is the union of the buffers' damage regions (a buffer
// without them damages everything); no buffer at all means no change.
// The pointer comes from the stream's cursor metadata.
#include "screen/ScreenGrabber.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <memory>

class QSocketNotifier;

namespace platform {

class PipeWireScreen : public QObject {
    Q_OBJECT
public:
    // Takes ownership of `remoteFd` (from the portal's OpenPipeWireRemote)
    // and connects to `node`. Throws TeacherError when PipeWire cannot start.
    PipeWireScreen(int remoteFd, unsigned node, QObject* parent = nullptr);
    ~PipeWireScreen() override;

    // Width and height of the stream's frames; 0 until the first frame.
    QSize size() const;
    bool hasFrame() const;
    // The newest frame as B, G, R, X rows (converted when the stream's
    // format has another order). Valid until the loop runs again.
    bool view(screen::ScreenView& view);
    // Damage since the last takeDamage(), in frame pixels; clears it.
    QRect takeDamage();
    screen::CursorImage cursor() const;
    bool cursorFromMetadata() const { return cursorSeen_; }
    // The stream's SPA video format (SPA_VIDEO_FORMAT_BGRx ...).
    unsigned format() const { return format_; }
    // Frames received so far.
    quint64 frames() const { return frames_; }

signals:
    void firstFrame();
    // The stream's frames changed size after the first frame.
    void resized(QSize size);
    // The stream or the PipeWire connection ended; `why` says which.
    void ended(const QString& why);

private:
    struct Pw;
    friend struct Pw;
    void dispatch();
    void onProcess();
    void onStateChanged(int state, const char* error);
    void onFormat(const void* param);
    void onCoreError(int res, const char* message);
    void readMeta(void* buffer);
    void end(const QString& why);

    std::unique_ptr<Pw> pw_;
    QSocketNotifier* notifier_ = nullptr;
    int width_ = 0, height_ = 0;
    unsigned format_ = 0;
    bool streaming_ = false;
    bool ended_ = false;
    bool cursorSeen_ = false;
    quint64 frames_ = 0;
    QRect damage_;
    std::vector<std::uint8_t> converted_;
    quint64 convertedFrame_ = 0; // frames_ when converted_ was filled
    screen::CursorImage cursor_;
};

} // namespace platform
