/*
 * Runs one student-side peer of the stream protocol over a single UDP socket aimed at the console.
 * open resets the send sequence and the reassembler, send numbers and chunks each message, and
 * receive feeds every datagram it gets into the reassembler.
 */
#include "StreamPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace audio {

bool StreamPeer::open(uint32_t localAddress, const UdpPeer& console) {
    console_ = console;
    sequence = 0;
    reassembler = {};
    return socket_.open(0, false, 65536, 262144, localAddress);
}

bool StreamPeer::send(uint8_t command, const uint8_t* payload, size_t size) {
    // Pre-increment from the 0 set by open, so the first message carries sequence 1, the
    // reassembler's starting expectation.
    ++sequence;
    const auto datagrams = StreamPacket::chunks(command, sequence, payload, size);
    for (const auto& d : datagrams)
        if (!sendRaw(d.data(), d.size())) return false;
    // A message too long to chunk yields no datagrams and reports failure.
    return !datagrams.empty();
}

bool StreamPeer::sendRaw(const uint8_t* data, size_t size) {
    return socket_.sendTo(console_, data, size) == long(size);
}

size_t StreamPeer::receive(std::vector<StreamPacket::Message>& out, int waitMs,
                           std::vector<std::vector<uint8_t>>* raw) {
    std::vector<uint8_t> buf(65536);
    size_t seen = 0;
    int wait = waitMs;
    for (;;) {
        UdpPeer from;
        const long n = socket_.receive(buf.data(), buf.size(), &from, wait);
        if (n < 0) break;
        ++seen;
        if (raw) raw->emplace_back(buf.begin(), buf.begin() + n);
        reassembler.feed(buf.data(), size_t(n), out);
        // Later datagrams are taken with a zero wait, so waitMs bounds only the wait for the first
        // one.
        wait = 0;
    }
    return seen;
}

} // namespace audio
