#pragma once
// The screen-broadcast side of one simulated agent: joins the frame groups
// (headers 225.1.2.5:518, chunks 225.1.2.3:12345), reassembles each frame
// from its header and chunks, and at the end marker inflates and decodes it
// and paints it on a canvas of the teacher's screen size. As the SeedMachine
// it reports each chunk ("广播收完") and each frame ("继续广播") to the
// ConsoleInbox. Main thread only.
#include "screen/FrameDecoder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <functional>
#include <random>

class QUdpSocket;

class SimScreen : public QObject {
    Q_OBJECT
public:
    // How the SeedMachine answers: as it should, never, every report twice,
    // or "继续广播" with text after it.
    enum class SeedMode { Normal, Silent, Twice, Trailing };

    // report sends one datagram to the ConsoleInbox.
    SimScreen(std::function<bool(const QByteArray&)> report, QObject* parent = nullptr);

    // Starts receiving (joins the groups); false with a reason on failure.
    bool receive(QString* error);
    void stopReceiving();
    bool receiving() const { return header_ != nullptr || fed_; }
    // Receives without sockets: the owner hands in headers and chunks (IPX).
    void receiveFed();
    void feedHeader(const QByteArray& text);
    void feedChunk(const QByteArray& bytes);
    void setSeed(bool on) { seed_ = on; }
    bool seed() const { return seed_; }
    // The end marker arrived on the class channel.
    void frameEnd();

    SeedMode seedMode = SeedMode::Normal;
    // Frame datagrams (headers and chunks) dropped on arrival, in percent.
    double lossPercent = 0;
    // Off: frames are checked and hashed but not decoded (many receivers).
    bool paint = true;

    const QImage& canvas() const { return canvas_; }
    int framesComplete() const { return complete_; }
    int framesDropped() const { return dropped_; }
    int framesDrawn() const { return drawn_; }
    // CRC-32 of the last complete frame's compressed bytes, and one over the
    // CRCs of every complete frame in order.
    quint32 lastFrameCrc() const { return lastCrc_; }
    quint32 allFramesCrc() const { return allCrc_; }
    qint64 chunksReceived() const { return chunks_; }

private:
    void drainHeaders();
    void drainData();
    void onHeader(const QByteArray& text);
    void onChunk(const QByteArray& bytes);
    bool lose();
    void send(const QByteArray& bytes);
    void paintFrame();

    std::function<bool(const QByteArray&)> report_;
    QUdpSocket* header_ = nullptr;
    QUdpSocket* data_ = nullptr;
    QTimer recheck_;
    bool seed_ = false;
    bool fed_ = false;
    bool haveHeader_ = false;
    std::int32_t size_ = 0, x_ = 0, y_ = 0;
    QByteArray frame_;
    QImage canvas_;
    screen::FrameDecoder decoder_;
    std::mt19937 rng_{12345};
    int complete_ = 0, dropped_ = 0, drawn_ = 0;
    quint32 lastCrc_ = 0, allCrc_ = 0;
    qint64 chunks_ = 0;
};
