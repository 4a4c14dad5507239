/*
 * Broadcasts written audio under sendLock_, putting a format datagram before the first data
 * datagram after open and then before every 17th. applyFormat only records the format and marks a
 * change. The next format datagram carries it and steps the 2-bit generation. write cuts long
 * chunks into PieceSize pieces with a pause between them.
 */
#include "TIPBroadcastSender.h"

#include <chrono>
#include <thread>

namespace audio {

using namespace std::chrono_literals;

TIPBroadcastSender::TIPBroadcastSender() = default;

TIPBroadcastSender::~TIPBroadcastSender() {
    leaveProviders();
    std::lock_guard g(sendLock_);
    socket_.close();
}

void TIPBroadcastSender::setPort(const std::string& port) {
    std::lock_guard g(sendLock_);
    port_ = port;
}

PipeFormat TIPBroadcastSender::format() const {
    return {announced_.tag, {announced_.rate, announced_.bits, announced_.channels}};
}

void TIPBroadcastSender::applyFormat(const PipeFormat& f, bool) {
    // On a one-second timeout the new format is dropped unrecorded.
    std::unique_lock g(sendLock_, 1000ms);
    if (!g.owns_lock()) return;
    const BroadcastFormat next{uint16_t(f.tag), uint16_t(f.pcm.rate), uint8_t(f.pcm.bits),
                               uint8_t(f.pcm.channels)};
    if (next != announced_) changed_ = true;
    announced_ = next;
}

bool TIPBroadcastSender::openDevice() {
    std::unique_lock g(sendLock_, 1000ms);
    if (!g.owns_lock()) return false;
    if (!parsePort(port_.c_str(), &destPort_)) destPort_ = 17830;
    if (!socket_.open(0, true, 0, 20480)) return false;
    generation_ = 0;
    sequence_ = 0;
    countdown_ = 0;
    // Forces the first format after open to step generation_ from 0 to 4, so generation() reports
    // 3.
    changed_ = true;
    return true;
}

void TIPBroadcastSender::closeDevice() {
    std::unique_lock g(sendLock_, 1000ms);
    socket_.close();
}

void TIPBroadcastSender::write(const uint8_t* data, size_t size) {
    // Counts the whole chunk even if a piece later fails.
    bytesReceived += size;
    for (size_t at = 0; at < size;) {
        const size_t piece = std::min(PieceSize, size - at);
        // A failed piece drops the rest of the chunk.
        if (!sendData(data + at, piece)) return;
        at += piece;
        if (at < size && pieceDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pieceDelayMs));
    }
}

void TIPBroadcastSender::sendFormat() {
    std::unique_lock g(sendLock_, 1000ms);
    if (!g.owns_lock() || !socket_.isOpen()) return;
    const bool c = changed_;
    // Clearing here means only one format datagram carries the change flag.
    changed_ = false;
    // generation_ cycles 4, 3, 2, 1, then back to 4, and generation() maps these to 3, 2, 1, 0.
    // Before the first change generation_ is 0, and (0 - 1) & 3 still gives 3.
    if (c) generation_ = generation_ == 0 ? 4 : generation_ - 1;
    const size_t n = BroadcastDatagram::buildFormat(buffer_, c, generation(), announced_);
    if (socket_.sendTo({destination, destPort_}, buffer_.data(), n) == long(n))
        ++formatsSent;
    else
        ++sendFailures;
}

bool TIPBroadcastSender::sendData(const uint8_t* payload, size_t size) {
    // Empty or oversized payloads send nothing and end the write.
    if (size == 0 || size > BroadcastDatagram::MaxPayload) return false;
    if (countdown_ == 0) {
        sendFormat();
        // A countdown of 16 lets 16 more data datagrams pass before the next format, so formats
        // precede data datagrams 1, 18, 35 and so on.
        countdown_ = 16;
    } else {
        --countdown_;
    }
    std::unique_lock g(sendLock_, 1000ms);
    if (!g.owns_lock() || !socket_.isOpen()) return false;
    // A 4-bit counter: 1 first after open, up to 15, then 0.
    sequence_ = uint8_t((sequence_ + 1) & 15);
    const size_t n = BroadcastDatagram::buildData(buffer_, payload, size, sequence_, generation());
    if (socket_.sendTo({destination, destPort_}, buffer_.data(), n) != long(n)) {
        ++sendFailures;
        return false;
    }
    ++datagramsSent;
    bytesProduced += n;
    return true;
}

} // namespace audio
