/*
 * Plays one agent's monitored screen. onRequest counts the request, compresses the picture or
 * takes the raw bytes, restarts the transfer and sends the size reply. Each onNext then sends the
 * next block, and onEnd drops what is left. With split blocks the second half is sent later on a
 * timer, and onNext calls that arrive meanwhile are counted in owed_ and replayed one at a time,
 * so the byte order holds.
 */
#include "SimMonitor.h"

#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "screen/BmpWriter.h"
#include "screen/FrameCompressor.h"

#include <QPainter>
#include <QTimer>

namespace W = CommandWords;

SimMonitor::SimMonitor(std::function<bool(const QByteArray&)> send, QObject* context)
    : send_(std::move(send)), context_(context) {}

QByteArray SimMonitor::compressedBmp(const QImage& image) {
    // Alpha is dropped: each pixel is copied as 24-bit RGB into a 32-bit screen::Picture, which is
    // written as BMP and then compressed.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    screen::Picture p;
    p.reset(rgb.width(), rgb.height(), 32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            p.setRgb(x, y, rgb.pixel(x, y) & 0xFFFFFF);
    std::vector<std::uint8_t> bmp;
    screen::writeBmp(p, bmp);
    screen::FrameCompressor c;
    const std::vector<std::uint8_t> z = c.compress(bmp.data(), bmp.size());
    return QByteArray(reinterpret_cast<const char*>(z.data()), qsizetype(z.size()));
}

void SimMonitor::onRequest() {
    ++requests;
    if (mute) return;
    if (picture.isNull()) {
        picture = QImage(320, 240, QImage::Format_RGB32);
        QPainter p(&picture);
        p.fillRect(picture.rect(), QColor(20, 60, 120));
        p.fillRect(40, 30, 120, 90, QColor(230, 200, 40));
        p.fillRect(180, 130, 100, 80, QColor(200, 40, 60));
    }
    // The picture is compressed again only when it changed, so the time a
    // console takes is not mostly this agent's compression.
    if (rawPicture.isEmpty() && picture.cacheKey() != compressedKey_) {
        compressed_ = compressedBmp(picture);
        compressedKey_ = picture.cacheKey();
    }
    pending_ = rawPicture.isEmpty() ? compressed_ : rawPicture;
    offset_ = 0;
    blocksSent = 0;
    const QByteArray size = fakeSize.isEmpty() ? QByteArray::number(pending_.size()) : fakeSize;
    send_(CommandEnvelope::build(W::ScreenMonitor(), size));
}

void SimMonitor::onNext() {
    // The second piece of a split block still to go: keep the order.
    if (pieceInFlight_) {
        ++owed_;
        return;
    }
    if (offset_ >= pending_.size()) return;
    // With 2500 bytes and blockBytes 1024 the blocks are 1024, 1024 and 452, and trailing rides
    // only on the 452.
    const QByteArray block = pending_.mid(offset_, blockBytes);
    offset_ += block.size();
    ++blocksSent;
    const bool last = offset_ >= pending_.size();
    const QByteArray extra = last ? trailing : QByteArray();
    if (!splitBlocks || block.size() < 2) {
        send_(block + extra);
        return;
    }
    const qsizetype half = block.size() / 2;
    send_(block.left(half));
    pieceInFlight_ = true;
    // The rest is captured by value. A piece already scheduled still goes out after onEnd, but
    // with owed_ cleared it starts no further block.
    QTimer::singleShot(pieceGapMs, context_, [this, rest = block.mid(half) + extra] {
        send_(rest);
        pieceInFlight_ = false;
        if (owed_ > 0) {
            --owed_;
            onNext();
        }
    });
}

void SimMonitor::onEnd() {
    owed_ = 0;
    pending_.clear();
    offset_ = 0;
}
