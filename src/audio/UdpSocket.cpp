/*
 * Wraps one IPv4 datagram socket descriptor in plain POSIX calls, with fd_ = -1 meaning closed.
 * open() creates the socket, optionally allows broadcast, sizes its buffers and binds it. sendTo()
 * and receive() each move one datagram, converting between host-order UdpPeer values and
 * network-order socket addresses. Port-refused reports reach receive() only after
 * reportUnreachable() has enabled the IP error queue, and then one report is drained per call
 * through unreachableReport().
 */
#include "UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace audio {

bool UdpSocket::open(uint16_t port, bool broadcast, int sendBuffer, int receiveBuffer,
                     uint32_t localAddress) {
    // Closing first lets open() be called on an already open socket without leaking the old
    // descriptor.
    close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    const int on = 1;
    if (broadcast) ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // The results of both setsockopt calls are ignored; open() fails only when socket() or bind()
    // fails.
    setBuffers(sendBuffer, receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(localAddress);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // A failed bind leaves the socket closed, so isOpen() reports false afterwards.
        close();
        return false;
    }
    return true;
}

void UdpSocket::setBuffers(int sendBuffer, int receiveBuffer) {
    if (fd_ < 0) return;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
}

void UdpSocket::reportUnreachable() {
    const int on = 1;
    if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
}

namespace {
// One queued error report: the destination of the datagram that drew it, when
// it says that the port there does not listen.
bool unreachableReport(int fd, UdpPeer* from, bool* any) {
    sockaddr_in a{};
    char control[512];
    uint8_t data[64];
    iovec v{data, sizeof data};
    msghdr h{};
    h.msg_name = &a;
    h.msg_namelen = sizeof a;
    h.msg_iov = &v;
    h.msg_iovlen = 1;
    h.msg_control = control;
    h.msg_controllen = sizeof control;
    *any = ::recvmsg(fd, &h, MSG_ERRQUEUE | MSG_DONTWAIT) >= 0;
    if (!*any) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
        sock_extended_err e;
        std::memcpy(&e, CMSG_DATA(c), sizeof e);
        // Only an ICMP report with ECONNREFUSED counts; msg_name then holds the destination of the
        // datagram that drew it, which is what from receives.
        if (e.ee_origin == SO_EE_ORIGIN_ICMP && e.ee_errno == ECONNREFUSED && h.msg_namelen >= sizeof a &&
            a.sin_family == AF_INET) {
            if (from) *from = {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
            return true;
        }
    }
    return false;
}
} // namespace

void UdpSocket::close() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
}

uint16_t UdpSocket::localPort() const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    // 0 is also the answer for a closed socket or a failed query; for a socket bound to port 0
    // this gives the port the kernel picked.
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
    return ntohs(a.sin_port);
}

long UdpSocket::sendTo(const UdpPeer& to, const uint8_t* data, size_t size) {
    if (fd_ < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(to.port);
    a.sin_addr.s_addr = htonl(to.address);
    const auto send = [&] {
        return long(::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a));
    };
    const long n = send();
    // A report drawn by an earlier datagram (to another peer) fails the next
    // send once; this one was not sent.
    if (n < 0 && (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH)) return send();
    return n;
}

long UdpSocket::receive(uint8_t* buf, size_t size, UdpPeer* from, int waitMs) {
    if (fd_ < 0) return ReceiveFailed;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, waitMs);
    // An interrupted poll counts as a timeout, so the caller simply calls again.
    if (r < 0) return errno == EINTR ? ReceiveNothing : ReceiveFailed;
    if (r == 0) return ReceiveNothing;
    if (p.revents & POLLNVAL) return ReceiveFailed;
    if (p.revents & POLLERR) {
        bool any = false;
        // If a report was taken but was not a port refusal, or no data waits besides the error,
        // the call returns ReceiveNothing without reading; otherwise the datagram behind the error
        // is read below.
        if (unreachableReport(fd_, from, &any)) return PeerUnreachable;
        if (any || !(p.revents & POLLIN)) return ReceiveNothing;
    }
    sockaddr_in a{};
    socklen_t n = sizeof a;
    // The read does not block because poll already reported data; a datagram longer than size is
    // cut to size.
    const ssize_t got = ::recvfrom(fd_, buf, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &n);
    if (got < 0)
        return (errno == EAGAIN || errno == EINTR || errno == ECONNREFUSED) ? ReceiveNothing : ReceiveFailed;
    if (from) *from = {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
    return long(got);
}

bool parsePort(const char* text, uint16_t* port) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // errno catches values out of long range, *end rejects trailing text such as "80x", and the
    // range check rejects negatives and values above 65535. Leading blanks and a sign still pass
    // through strtol.
    if (errno || *end || v < 0 || v > 65535) return false;
    *port = uint16_t(v);
    return true;
}

} // namespace audio
