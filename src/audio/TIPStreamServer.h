#pragma once
// The intercom's two-way stream server on UDP 17851. Peers come to it; up to
// maxClients are admitted, the others get Refused. Chunks written by the
// provider go to every client as Audio; Formats and Audio received from
// clients are handed to the consumer (the decoding codec).
//
// Threads: a socket thread (receive, admission), a delivery thread (hands
// datagrams to client records) and one worker per client (reassembly and
// dispatch). Open, close, the outgoing format and maxClients come from the
// main thread; write() from the provider's worker.
#include "InOutPipe.h"
#include "StreamPacket.h"
#include "UdpSocket.h"

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace audio {

class TIPStreamServer : public InOutPipe {
public:
    TIPStreamServer();
    ~TIPStreamServer() override;

    // Read as a decimal number when the server opens ("0": any free port).
    void setPort(const std::string& port);
    uint16_t boundPort() const { return boundPort_.load(); }
    std::atomic<int> maxClients{2};

    // The outgoing format (what the provider codes), or the default.
    PipeFormat format() const override;
    void applyFormat(const PipeFormat& f, bool reopen) override;
    void write(const uint8_t* data, size_t size) override;

    int clientCount();
    std::optional<PipeFormat> lastReceivedFormat();

    std::atomic<uint64_t> messagesSent{0}, messagesReceived{0}, outOfSequence{0}, duplicates{0},
        checksumFailures{0}, refused{0}, datagramsDropped{0};

protected:
    bool openDevice() override;
    void closeDevice() override;

private:
    struct Client;
    void socketLoop();
    void deliveryLoop();
    void clientLoop(Client* c);
    enum class Admission { Admitted, Known, Refused, Busy };
    // Admits the peer, finds its live record, or refuses it (Busy: the client
    // list lock was not had; nothing was decided).
    Admission admit(const UdpPeer& peer);
    void dispatch(Client* c, StreamPacket::Message& m);
    // Sends one message to one client whose send lock the caller holds.
    bool sendMessage(Client* c, uint8_t command, const uint8_t* payload, size_t size);
    void sendToAll(uint8_t command, const uint8_t* payload, size_t size);
    void reap(bool all);
    // Joins the threads, drops the clients and closes the socket; safe to
    // repeat, and after the socket thread has stopped by itself.
    void shutDown();

    std::string port_ = "17851";
    std::atomic<uint16_t> boundPort_{0};
    UdpSocket socket_;
    std::timed_mutex sendLock_;
    std::atomic<bool> running_{false};
    std::thread socketThread_, deliveryThread_;

    std::timed_mutex clientsLock_;
    std::list<std::unique_ptr<Client>> clients_;

    std::mutex deliveryLock_;
    std::condition_variable deliveryReady_;
    struct Delivery {
        UdpPeer peer;
        std::vector<uint8_t> bytes; // from a peer that had a live record when queued
    };
    std::deque<Delivery> deliveryQueue_;

    mutable std::mutex formatLock_;
    std::optional<PipeFormat> outgoing_;
    std::optional<PipeFormat> lastReceived_;
};

} // namespace audio
