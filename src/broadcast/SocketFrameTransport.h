#pragma once
// The frame sender's datagrams on the console's sockets: headers on
// WSocketsize (225.1.2.5:518), chunks on WSocket (225.1.2.3:12345), the end
// marker on the class broadcast channel LWSocket1. Each send is reported
// through the hooks, so the broadcast knows which report it waits for.
// Main thread only; the sockets are borrowed and must outlive it.
#include "screen/FrameTransport.h"

#include <functional>

class TEventSocket;

namespace broadcast {

class SocketFrameTransport : public screen::FrameTransport {
public:
    SocketFrameTransport(TEventSocket& header, TEventSocket& data, TEventSocket& classChannel);

    void sendHeader(const QByteArray& text) override;
    void sendChunk(const std::uint8_t* data, std::size_t size) override;
    void pumpFor(int ms) override;
    void sendEndMarker() override;
    void startFrameDelay() override;

    // Each may stay empty.
    std::function<void()> onHeaderSent;    // a new frame has started
    std::function<void()> onChunkSent;     // a chunk report is now due
    std::function<void()> onEndMarkerSent; // a frame report is now due
    std::function<void()> onFrameDelay;    // nothing changed: poll again later

    // Bytes handed to the three sockets so far (figures for the benchmark).
    std::uint64_t bytesSent() const { return bytesSent_; }

private:
    TEventSocket& header_;
    TEventSocket& data_;
    TEventSocket& classChannel_;
    std::uint64_t bytesSent_ = 0;
};

} // namespace broadcast
