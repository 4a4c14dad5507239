/*
 * Maps the frame sender's steps onto two IPX components: the header and end marker go as command
 * envelopes on the command component, and raw chunks go on the screen component. Each step first
 * fires its optional hook, so an observer sees the step before the datagram leaves.
 */
#include "IpxFrameTransport.h"

#include "IPX.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "protocol/Waits.h"

namespace ipx {

void IpxFrameTransport::sendHeader(const QByteArray& text) {
    if (onHeaderSent) onHeaderSent();
    command_.SendPacket(CommandEnvelope::build(CommandWords::Coordinates(), text));
}

void IpxFrameTransport::sendChunk(const std::uint8_t* data, std::size_t size) {
    if (onChunkSent) onChunkSent();
    screen_.SendPacket(reinterpret_cast<const char*>(data), int(size));
}

void IpxFrameTransport::pumpFor(int ms) {
    PumpFor(ms);
}

void IpxFrameTransport::sendEndMarker() {
    if (onEndMarkerSent) onEndMarkerSent();
    command_.SendPacket(CommandEnvelope::build(CommandWords::SingleFrame()));
}

// There is no wait here. The frame delay is whatever the onFrameDelay hook starts, if it is set.
void IpxFrameTransport::startFrameDelay() {
    if (onFrameDelay) onFrameDelay();
}

} // namespace ipx
