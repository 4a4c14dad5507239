/*
 * Sends datagrams to the multicast group named by Addr and Port. Connect parses both, opens and
 * configures a UDP socket and stores the target under lock_. Send writes one datagram there, and
 * Close releases the socket. The lock lets Send on the capture thread run against Close and
 * Connect on the main thread. Any setup error becomes a TeacherError naming the operation,
 * address, port and system message.
 */
#include "VoiceMulticastSender.h"

#include "base/TeacherError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace voice {

namespace {

[[noreturn]] void fail(const VoiceMulticastSender& s, const char* operation, int error) {
    const QString text =
        QStringLiteral("%1 (udp %2:%3): %4")
            .arg(QLatin1String(operation), s.Addr, s.Port, QString::fromLocal8Bit(std::strerror(error)));
    throw TeacherError(text.toStdString());
}

} // namespace

void VoiceMulticastSender::Connect() {
    Close();
    in_addr group{};
    // A malformed address and a bad port both report EINVAL. Port 0 and ports above 65535 are
    // refused, while surrounding spaces in Port are trimmed.
    if (inet_pton(AF_INET, Addr.toLatin1().constData(), &group) != 1) fail(*this, "Connect", EINVAL);
    bool ok = false;
    const uint port = Port.trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) fail(*this, "Connect", EINVAL);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail(*this, "Connect", errno);
    const unsigned char ttl = static_cast<unsigned char>(MultiCastIpTTL);
    // The kernel send buffer is sized to hold sixteen blocks of SendBlockSize.
    const int buffer = SendBlockSize * 16;
    sockaddr_in local{};
    local.sin_family = AF_INET; // 0.0.0.0, port 0
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        const int e = errno;
        ::close(fd);
        fail(*this, "Connect", e);
    }
    // The new socket becomes visible to Send only once it is fully configured.
    std::lock_guard g(lock_);
    fd_ = fd;
    addr_ = group.s_addr;
    port_ = htons(uint16_t(port));
}

void VoiceMulticastSender::Close() {
    std::lock_guard g(lock_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool VoiceMulticastSender::connected() const {
    std::lock_guard g(lock_);
    return fd_ >= 0;
}

bool VoiceMulticastSender::Send(const uint8_t* data, size_t size) {
    std::lock_guard g(lock_);
    // Larger blocks are refused rather than split, so callers must slice their data to
    // SendBlockSize.
    if (fd_ < 0 || size > size_t(SendBlockSize)) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = addr_;
    to.sin_port = port_;
    ssize_t n;
    do
        n = ::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(size);
}

} // namespace voice
