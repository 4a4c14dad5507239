/*
 * Plays the teacher's sender. start opens a sending socket. Outside demonstration it also opens an
 * input listener whose datagrams pile up in inputs; in demonstration it sends a seed word to the
 * inbox. Each frame is a generated picture, compressed, announced by a header and sent one chunk
 * at a time, each chunk waiting for onAck or the stall timer. After the last chunk the end marker
 * goes to the inbox and the next frame waits for onContinue or the timer; wait_ decides which
 * answer counts.
 */
#include "SimTutor.h"

#include "SimMonitor.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "screen/FrameHeader.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QVariant>

namespace W = CommandWords;
using CommandEnvelope::build;

namespace {
const QHostAddress HeaderGroup(QStringLiteral("225.1.2.5"));
const QHostAddress DataGroup(QStringLiteral("225.1.2.3"));
const QHostAddress InputGroup(QStringLiteral("225.1.2.4"));
} // namespace

SimTutor::SimTutor(QHostAddress ip, std::function<bool(const QByteArray&)> toInbox, QObject* parent)
    : QObject(parent), ip_(std::move(ip)), toInbox_(std::move(toInbox)) {
    stall_.setSingleShot(true);
    connect(&stall_, &QTimer::timeout, this, &SimTutor::stalled);
}

void SimTutor::start(bool demonstration) {
    // The start words come again whenever the viewer is activated: carry on.
    if (streaming() && demonstration == demonstration_) return;
    stop();
    demonstration_ = demonstration;
    sender_ = new QUdpSocket(this);
    if (!sender_->bind(ip_, 0)) {
        qWarning("student-sim: bind %s: %s", qPrintable(ip_.toString()), qPrintable(sender_->errorString()));
        delete sender_;
        sender_ = nullptr;
        return;
    }
    // A TTL of 1 keeps the multicast on the local network.
    sender_->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
    if (!demonstration) {
        inputEar_ = new QUdpSocket(this);
        if (inputEar_->bind(QHostAddress::AnyIPv4, 999,
                            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) &&
            inputEar_->joinMulticastGroup(InputGroup)) {
            connect(inputEar_, &QUdpSocket::readyRead, this, &SimTutor::drainInputs);
        } else {
            // A failed input join only warns; frames still go out.
            qWarning("student-sim: join 225.1.2.4:999: %s", qPrintable(inputEar_->errorString()));
        }
    } else {
        toInbox_(build(W::Seed()));
    }
    nextFrame();
}

void SimTutor::stop() {
    stall_.stop();
    wait_ = Wait::Nothing;
    delete sender_;
    sender_ = nullptr;
    // Inputs already queued are collected before the socket is deleted.
    if (inputEar_) drainInputs();
    delete inputEar_;
    inputEar_ = nullptr;
}

void SimTutor::drainInputs() {
    while (inputEar_ && inputEar_->hasPendingDatagrams())
        inputs.append(inputEar_->receiveDatagram().data());
}

// Every pixel changes from one frame to the next.
QImage SimTutor::pictureOf(int frame) const {
    QImage image(size, QImage::Format_RGB32);
    // Pixel 0,0 of frame 1 is (37, 1, 5); the same frame index always gives the same picture.
    const int shift = frame * 37;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb((x / 8 * 16 + shift) & 0xff, (y / 8 * 16 + frame) & 0xff,
                          ((x ^ y) / 16 * 8 + frame * 5) & 0xff);
    }
    return image;
}

void SimTutor::nextFrame() {
    if (!sender_) return;
    // A frameLimit of 0 or less means no limit.
    if (frameLimit > 0 && framesSent >= frameLimit) {
        wait_ = Wait::Nothing;
        return;
    }
    lastPicture = pictureOf(framesSent);
    frame_ = SimMonitor::compressedBmp(lastPicture);
    offset_ = 0;
    ++framesSent;
    // The header announces the true size plus lengthError, so a nonzero value makes receivers see
    // a length mismatch.
    sender_->writeDatagram(screen::formatFrameHeader(frame_.size() + lengthError, 0, 0), HeaderGroup, 518);
    sendChunk();
}

void SimTutor::sendChunk() {
    if (!sender_) return;
    const QByteArray chunk = frame_.mid(offset_, chunkSize);
    offset_ += chunk.size();
    sender_->writeDatagram(chunk, DataGroup, 12345);
    wait_ = Wait::Ack;
    stall_.start(stallMs);
}

void SimTutor::afterLastChunk() {
    toInbox_(build(W::FrameEnd()));
    wait_ = Wait::Continue;
    stall_.start(stallMs);
}

void SimTutor::onAck() {
    if (wait_ != Wait::Ack) return;
    ++acks;
    stall_.stop();
    if (offset_ < frame_.size())
        sendChunk();
    else
        afterLastChunk();
}

void SimTutor::onContinue() {
    if (wait_ != Wait::Continue) return;
    ++continues;
    stall_.stop();
    wait_ = Wait::Nothing;
    nextFrame();
}

void SimTutor::stalled() {
    // A timeout stands in for the missing answer, so a silent receiver still gets the stream at
    // one step per stallMs.
    ++stalls;
    if (wait_ == Wait::Ack) {
        wait_ = Wait::Nothing;
        if (offset_ < frame_.size())
            sendChunk();
        else
            afterLastChunk();
    } else if (wait_ == Wait::Continue) {
        wait_ = Wait::Nothing;
        nextFrame();
    }
}

void SimTutor::onClientSeed(const QByteArray& name) {
    seedHeard = name;
    // The name is always recorded but is answered only while a demonstration is streaming;
    // seedName, if set, replaces the confirmed name.
    if (!demonstration_ || !sender_) return;
    const QByteArray confirmed = seedName.isEmpty() ? name : seedName;
    toInbox_(build("(" + confirmed + ")" + W::Seed()));
}
