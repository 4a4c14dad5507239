#pragma once
// The monitored side of one simulated agent: asked for its screen it answers
// the size of its compressed picture (a BMP of its picture, zlib), then one
// block of at most 1024 bytes per request. Faults on order: a raw byte
// string instead of a picture, a size reply of any text, blocks split in two
// pieces, extra bytes after the last block. Main thread only.
#include <QByteArray>
#include <QImage>
#include <functional>

class QObject;

class SimMonitor {
public:
    // send writes bytes on the agent's link; context (the agent) outlives
    // the delayed pieces.
    SimMonitor(std::function<bool(const QByteArray&)> send, QObject* context);

    // The screen it shows; default a pattern of its own.
    QImage picture;
    // Non-empty: these bytes are sent instead of a compressed picture.
    QByteArray rawPicture;
    // Non-empty: the size reply says this instead of the true size.
    QByteArray fakeSize;
    // Each block goes out as two writes, pieceGapMs apart.
    bool splitBlocks = false;
    int blockBytes = 1024; // bytes sent per request
    bool mute = false;     // requests go unanswered
    int pieceGapMs = 30;
    // Bytes sent after the last block, unasked.
    QByteArray trailing;
    // Blocks sent so far for the current picture, and pictures asked for.
    int blocksSent = 0;
    int requests = 0;

    void onRequest(); // "屏幕监看"
    void onNext();    // "开始监看"
    void onEnd();     // "结束监看"
    static QByteArray compressedBmp(const QImage& image);

private:
    std::function<bool(const QByteArray&)> send_;
    QObject* context_;
    QByteArray pending_;
    QByteArray compressed_;
    qint64 compressedKey_ = 0;
    qsizetype offset_ = 0;
    bool pieceInFlight_ = false;
    int owed_ = 0;
};
