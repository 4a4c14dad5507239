#pragma once
// The frame sender's datagrams over IPX: the header as "坐标" + header text
// and the end marker "单帧" on SC_IPX, chunks on Screen_IPX, no waits after a
// send. Main thread only; the two components are borrowed.
#include "screen/FrameTransport.h"

#include <functional>

namespace ipx {

class IPX;

class IpxFrameTransport : public screen::FrameTransport {
public:
    IpxFrameTransport(IPX& command, IPX& screen) : command_(command), screen_(screen) {}

    void sendHeader(const QByteArray& text) override;
    void sendChunk(const std::uint8_t* data, std::size_t size) override;
    void pumpFor(int ms) override;
    void sendEndMarker() override;
    void startFrameDelay() override;

    // Each may stay empty.
    std::function<void()> onHeaderSent;
    std::function<void()> onChunkSent;
    std::function<void()> onEndMarkerSent;
    std::function<void()> onFrameDelay;

private:
    IPX& command_;
    IPX& screen_;
};

} // namespace ipx
