#pragma once
// The far side of the stream protocol, as a student machine runs it: one UDP
// socket that sends messages to the console and reassembles what comes back.
// Used by student-sim and the tests; one thread at a time.
#include "StreamPacket.h"
#include "UdpSocket.h"

namespace audio {

class StreamPeer {
public:
    // Binds localAddress (host order; 0 = any) on an ephemeral port.
    bool open(uint32_t localAddress, const UdpPeer& console);
    void close() { socket_.close(); }
    uint16_t localPort() const { return socket_.localPort(); }

    // Sends one message with the next sequence number (1 first).
    bool send(uint8_t command, const uint8_t* payload = nullptr, size_t size = 0);
    bool sendRaw(const uint8_t* data, size_t size);
    // Receives for up to waitMs; complete messages are appended to out.
    // Returns the raw datagrams seen (for tests that check exact bytes).
    size_t receive(std::vector<StreamPacket::Message>& out, int waitMs,
                   std::vector<std::vector<uint8_t>>* raw = nullptr);

    uint16_t sequence = 0;
    StreamPacket::Reassembler reassembler;

private:
    UdpSocket socket_;
    UdpPeer console_;
};

} // namespace audio
