#pragma once
// The one-way voice broadcast: each chunk written to it goes out as data
// datagrams to the LAN broadcast address, with a format datagram before the
// first and then before every 17th. Writes come on the provider's thread.
#include "BroadcastDatagram.h"
#include "InOutPipe.h"
#include "UdpSocket.h"

#include <string>

namespace audio {

class TIPBroadcastSender : public InOutPipe {
public:
    TIPBroadcastSender();
    ~TIPBroadcastSender() override;

    // Read as a decimal number when the pipe opens; 17830 when it is not one.
    void setPort(const std::string& port);
    // 255.255.255.255 (host order).
    std::atomic<uint32_t> destination{0xFFFFFFFFu};
    // Pause between the pieces of one long write.
    std::atomic<int> pieceDelayMs{1};

    PipeFormat format() const override;
    void applyFormat(const PipeFormat& f, bool reopen) override;
    void write(const uint8_t* data, size_t size) override;

    static constexpr size_t PieceSize = 16128;
    std::atomic<uint64_t> datagramsSent{0}, formatsSent{0}, sendFailures{0};

protected:
    bool openDevice() override;
    void closeDevice() override;

private:
    bool sendData(const uint8_t* payload, size_t size);
    void sendFormat();
    uint8_t generation() const { return uint8_t((generation_ - 1) & 3); }

    std::timed_mutex sendLock_;
    UdpSocket socket_;
    std::string port_ = "17830";
    uint16_t destPort_ = 17830;
    BroadcastFormat announced_;
    bool changed_ = true;
    int generation_ = 0;
    uint8_t sequence_ = 0;
    int countdown_ = 0;
    std::vector<uint8_t> buffer_;
};

} // namespace audio
