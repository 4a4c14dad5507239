/*
 * Reassembles broadcast frames for one agent, either from two multicast sockets or from bytes its
 * owner feeds in. A parsed header opens a frame and chunks append to it. frameEnd accepts the
 * frame only when its length equals the header's size, then records CRCs and may decode and paint
 * it onto canvas_. Each datagram can be lost on purpose, and while seed_ is set every kept chunk
 * and every frame end is reported through report_ in the way seedMode sets.
 */
#include "SimScreen.h"

#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "screen/FrameHeader.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QVariant>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace W = CommandWords;
using CommandEnvelope::build;

namespace {
const QHostAddress HeaderGroup(QStringLiteral("225.1.2.5"));
const QHostAddress DataGroup(QStringLiteral("225.1.2.3"));

// Binds the shared port and joins the group; if either step fails it fills error, deletes the
// socket and returns null.
QUdpSocket* joined(QObject* owner, quint16 port, const QHostAddress& group, QString* error) {
    auto* s = new QUdpSocket(owner);
    if (!s->bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) ||
        !s->joinMulticastGroup(group)) {
        *error = QStringLiteral("join %1:%2: %3").arg(group.toString()).arg(port).arg(s->errorString());
        delete s;
        return nullptr;
    }
    // A full frame arrives faster than the loop reads it.
    s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(4 * 1024 * 1024));
    return s;
}
} // namespace

SimScreen::SimScreen(std::function<bool(const QByteArray&)> report, QObject* parent)
    : QObject(parent), report_(std::move(report)) {
    // drainData reads pending headers before chunks, so this periodic look covers both sockets.
    connect(&recheck_, &QTimer::timeout, this, &SimScreen::drainData);
}

bool SimScreen::receive(QString* error) {
    if (receiving()) return true;
    header_ = joined(this, 518, HeaderGroup, error);
    if (!header_) return false;
    data_ = joined(this, 12345, DataGroup, error);
    if (!data_) {
        stopReceiving();
        return false;
    }
    decoder_.begin();
    // Header and chunks come on two sockets: the header is always read first.
    connect(header_, &QUdpSocket::readyRead, this, &SimScreen::drainHeaders);
    connect(data_, &QUdpSocket::readyRead, this, &SimScreen::drainData);
    // Reading one socket from the other's handler can leave a socket whose
    // read notifications Qt has switched off with nothing read: look again
    // now and then, so a frame never waits on a silent socket.
    recheck_.start(50);
    return true;
}

void SimScreen::receiveFed() {
    if (receiving()) return;
    fed_ = true;
    decoder_.begin();
}

// Fed input is ignored unless receiveFed was called, and it passes through the same simulated loss
// as socket traffic.
void SimScreen::feedHeader(const QByteArray& text) {
    if (fed_ && !lose()) onHeader(text);
}

void SimScreen::feedChunk(const QByteArray& bytes) {
    if (fed_ && !lose()) onChunk(bytes);
}

void SimScreen::stopReceiving() {
    fed_ = false;
    recheck_.stop();
    delete header_;
    delete data_;
    header_ = data_ = nullptr;
    seed_ = false;
    haveHeader_ = false;
    frame_.clear();
}

bool SimScreen::lose() {
    // With no loss the generator is never drawn, and its fixed seed repeats the same loss pattern
    // each run; at 30 each datagram is lost with probability 0.3, and at 100 or more all are lost.
    if (lossPercent <= 0) return false;
    return std::uniform_real_distribution<double>(0, 100)(rng_) < lossPercent;
}

void SimScreen::send(const QByteArray& bytes) {
    if (seedMode == SeedMode::Silent) return;
    report_(bytes);
    if (seedMode == SeedMode::Twice) report_(bytes);
}

void SimScreen::drainHeaders() {
    while (header_ && header_->hasPendingDatagrams()) {
        const QByteArray d = header_->receiveDatagram().data();
        if (!lose()) onHeader(d);
    }
}

void SimScreen::drainData() {
    // A header still queued is applied before the chunks that follow it; read after them, it would
    // clear them from frame_.
    drainHeaders();
    while (data_ && data_->hasPendingDatagrams()) {
        const QByteArray d = data_->receiveDatagram(65536).data();
        if (!lose()) onChunk(d);
    }
}

// A header starts a new frame; what was collected of the last one is dropped.
void SimScreen::onHeader(const QByteArray& text) {
    const std::optional<screen::FrameHeader> h = screen::parseFrameHeader(text);
    if (!h) return;
    // A new header while chunks are being collected counts the unfinished frame as dropped; a
    // header with no chunks after it is replaced without a count.
    if (haveHeader_ && !frame_.isEmpty()) ++dropped_;
    haveHeader_ = true;
    size_ = h->size;
    x_ = h->x;
    y_ = h->y;
    frame_.clear();
}

void SimScreen::onChunk(const QByteArray& bytes) {
    ++chunks_;
    if (!haveHeader_) return;
    frame_ += bytes;
    if (seed_) send(build(W::BroadcastReceived()));
}

void SimScreen::frameEnd() {
    if (!receiving()) return;
    // Datagrams still queued are read first, so chunks not yet handled still count toward this
    // frame.
    drainData();
    if (haveHeader_) {
        // Only an exact length counts: a header of 5001 with 5000 bytes received drops the frame,
        // and a size of 0 is always dropped.
        if (size_ > 0 && frame_.size() == size_) {
            ++complete_;
            lastCrc_ =
                quint32(crc32(0, reinterpret_cast<const Bytef*>(frame_.constData()), uInt(frame_.size())));
            const quint32 le = qToLittleEndian(lastCrc_);
            // Each CRC is chained in little-endian order, so the same frames in the same order
            // give the same allCrc_ on any host.
            allCrc_ = quint32(crc32(allCrc_, reinterpret_cast<const Bytef*>(&le), 4));
            if (paint) paintFrame();
        } else {
            ++dropped_;
        }
    }
    haveHeader_ = false;
    frame_.clear();
    if (seed_)
        send(seedMode == SeedMode::Trailing ? build(W::ContinueBroadcast(), "x")
                                            : build(W::ContinueBroadcast()));
}

void SimScreen::paintFrame() {
    screen::FrameDecoder::DrawResult result{};
    const QImage picture = decoder_.decodePicture(reinterpret_cast<const std::uint8_t*>(frame_.constData()),
                                                  std::size_t(frame_.size()), result);
    // A frame that fails to decode is counted both complete and dropped.
    if (picture.isNull()) {
        ++dropped_;
        return;
    }
    // A full frame gives the teacher's screen size.
    if (canvas_.isNull() || (x_ == 0 && y_ == 0 && picture.size() != canvas_.size() &&
                             picture.width() >= canvas_.width() && picture.height() >= canvas_.height())) {
        // With no canvas yet, a part frame at an offset is skipped. A full frame at 0,0 that is
        // larger on both sides, such as 1024x768 over 800x600, replaces the canvas with a black
        // one of its size.
        if (x_ != 0 || y_ != 0) return;
        canvas_ = QImage(picture.size(), QImage::Format_RGB32);
        canvas_.fill(Qt::black);
    }
    const QImage src = picture.convertToFormat(QImage::Format_RGB32);
    // Clipped to the canvas: a part 200 wide at x 700 on an 800-wide canvas copies 100 columns of
    // 4 bytes.
    const int w = std::min(src.width(), canvas_.width() - x_),
              h = std::min(src.height(), canvas_.height() - y_);
    if (x_ < 0 || y_ < 0 || w <= 0 || h <= 0) return;
    for (int row = 0; row < h; ++row)
        std::memcpy(canvas_.scanLine(y_ + row) + std::size_t(x_) * 4, src.constScanLine(row),
                    std::size_t(w) * 4);
    ++drawn_;
}
