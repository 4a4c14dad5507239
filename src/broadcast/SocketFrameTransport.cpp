/*
 * Carries the frame sender's datagrams over three borrowed sockets. Each send first calls its
 * hook, if set, so the broadcast's pacing flags are already updated when a pump inside the send
 * delivers a report. Each send then adds its size to bytesSent_. Headers are drained; chunks get
 * up to 2000 ms of flushing when not all was sent; the end marker goes on the class channel.
 */
#include "SocketFrameTransport.h"

#include "protocol/TEventSocket.h"
#include "protocol/Waits.h"

namespace broadcast {

SocketFrameTransport::SocketFrameTransport(TEventSocket& header, TEventSocket& data,
                                           TEventSocket& classChannel)
    : header_(header), data_(data), classChannel_(classChannel) {}

void SocketFrameTransport::sendHeader(const QByteArray& text) {
    // Reported first: a pump inside the send may deliver a report that must
    // already be read against the new frame.
    if (onHeaderSent) onHeaderSent();
    bytesSent_ += std::uint64_t(text.size());
    SendAndDrain(header_, text);
}

void SocketFrameTransport::sendChunk(const std::uint8_t* data, std::size_t size) {
    if (onChunkSent) onChunkSent();
    bytesSent_ += size;
    data_.Send(reinterpret_cast<const char*>(data), qint64(size));
    if (!data_.AllSent()) data_.FlushQueue(2000);
}

void SocketFrameTransport::pumpFor(int ms) {
    PumpFor(ms);
}

void SocketFrameTransport::sendEndMarker() {
    if (onEndMarkerSent) onEndMarkerSent();
    const QByteArray marker = screen::frameEndMarker();
    bytesSent_ += std::uint64_t(marker.size());
    classChannel_.SendText(marker);
}

void SocketFrameTransport::startFrameDelay() {
    if (onFrameDelay) onFrameDelay();
}

} // namespace broadcast
