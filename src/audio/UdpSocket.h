#pragma once
// A plain IPv4 UDP socket for the audio network pipes, used from their worker
// threads (the Qt sockets belong to the main thread). Not thread-safe itself:
// its owner serialises sends with its send lock.
#include <cstddef>
#include <cstdint>

namespace audio {

struct UdpPeer {
    uint32_t address = 0; // host order
    uint16_t port = 0;
    bool operator==(const UdpPeer&) const = default;
};

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() { close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // localAddress: host order, 0 = every interface.
    bool open(uint16_t port, bool broadcast, int sendBuffer, int receiveBuffer, uint32_t localAddress = 0);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    uint16_t localPort() const;
    void setBuffers(int sendBuffer, int receiveBuffer);
    // Bytes sent, or -1.
    long sendTo(const UdpPeer& to, const uint8_t* data, size_t size);
    // Asks the kernel for the port-unreachable reports of what this socket
    // sends (an unconnected socket gets none otherwise).
    void reportUnreachable();
    // Waits up to waitMs for one datagram; its size (an empty datagram is 0),
    // ReceiveNothing when none came, ReceiveFailed when the socket failed,
    // PeerUnreachable with from set to the peer whose port did not listen
    // (only after reportUnreachable()).
    static constexpr long ReceiveNothing = -1, ReceiveFailed = -2, PeerUnreachable = -3;
    long receive(uint8_t* buf, size_t size, UdpPeer* from, int waitMs);

private:
    int fd_ = -1;
};

// "17851" -> 17851; nothing for text that is not a port number.
bool parsePort(const char* text, uint16_t* port);

} // namespace audio
