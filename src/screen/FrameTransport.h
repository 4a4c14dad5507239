#pragma once
// Where the frame sender's datagrams go. The console implements it over its
// sockets (header channel, data channel, class broadcast channel) and its
// frame-delay timer; tests record the calls. Main thread only.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace screen {

class FrameTransport {
public:
    virtual ~FrameTransport() = default;
    // The header text as one datagram on the header channel; returns when sent.
    virtual void sendHeader(const QByteArray& text) = 0;
    // One chunk as one datagram on the data channel; returns when sent.
    virtual void sendChunk(const std::uint8_t* data, std::size_t size) = 0;
    // Keeps dispatching events for `ms` milliseconds.
    virtual void pumpFor(int ms) = 0;
    // kFrameEndMarker on the class broadcast channel, without waiting.
    virtual void sendEndMarker() = 0;
    // Switches the frame-delay timer on (nothing changed: try again later).
    virtual void startFrameDelay() = 0;
};

// "/*kvt*/:\r\n单帧结束" in GBK.
QByteArray frameEndMarker();

} // namespace screen
