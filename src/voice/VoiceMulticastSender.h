#pragma once
// SVoiceSocket: the UDP multicast sender of the CD-quality broadcast and the
// intercom relay. Sends come from a capture thread while the main thread runs
// the Qt sockets, so this is a plain kernel socket whose send blocks until the
// kernel has taken the datagram and is safe to call from any one thread at a
// time; open and close come from the main thread while no capture runs.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace voice {

class VoiceMulticastSender {
public:
    VoiceMulticastSender() = default;
    ~VoiceMulticastSender() { Close(); }
    VoiceMulticastSender(const VoiceMulticastSender&) = delete;
    VoiceMulticastSender& operator=(const VoiceMulticastSender&) = delete;

    QString Addr = QStringLiteral("225.1.2.6");
    QString Port = QStringLiteral("666");
    int MultiCastIpTTL = 1;
    // Every send up to this size leaves as one datagram.
    int SendBlockSize = 5000;

    // Throws TeacherError naming the operation and the system error.
    void Connect();
    void Close();
    bool connected() const;
    // One datagram; false when the kernel refused it.
    bool Send(const uint8_t* data, size_t size);

private:
    mutable std::mutex lock_;
    int fd_ = -1;
    uint32_t addr_ = 0; // network order
    uint16_t port_ = 0; // network order
};

} // namespace voice
