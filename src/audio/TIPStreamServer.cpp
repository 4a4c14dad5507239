#include "TIPStreamServer.h"

#include "ThreadPriority.h"

#include <chrono>

namespace audio {

using namespace std::chrono_literals;

namespace {
// Bounds on what a flood can make us hold: datagrams waiting for delivery,
// and per client, datagrams waiting for its worker.
constexpr size_t MaxDeliveryQueue = 256;
constexpr size_t MaxClientInput = 64;
} // namespace

struct TIPStreamServer::Client {
    UdpPeer peer;
    std::timed_mutex sendLock; // send sequence, format sent
    uint16_t sendSequence = 0;
    bool formatSent = false;
    std::atomic<bool> formatReceived{false};
    StreamPacket::Reassembler reassembler;

    std::timed_mutex inputLock;
    std::condition_variable_any inputReady;
    std::deque<std::vector<uint8_t>> input;

    std::atomic<bool> stop{false};
    // leaving: the record no longer admits input (a Bye or an unreachable
    // port); done: its worker has handled everything that came before.
    std::atomic<bool> leaving{false};
    std::atomic<bool> done{false};
    std::thread worker;
};

TIPStreamServer::TIPStreamServer() {
    isFormatProvider = true;
}

TIPStreamServer::~TIPStreamServer() {
    leaveProviders();
    if (running_)
        closeDevice();
    else
        shutDown(); // a server that stopped on a socket failure still holds its threads
}

void TIPStreamServer::setPort(const std::string& port) {
    std::lock_guard g(formatLock_);
    port_ = port;
}

PipeFormat TIPStreamServer::format() const {
    std::lock_guard g(formatLock_);
    return outgoing_.value_or(PipeFormat{});
}

std::optional<PipeFormat> TIPStreamServer::lastReceivedFormat() {
    std::lock_guard g(formatLock_);
    return lastReceived_;
}

void TIPStreamServer::applyFormat(const PipeFormat& f, bool) {
    {
        std::lock_guard g(formatLock_);
        outgoing_ = f;
    }
    if (running_) {
        const auto bytes = f.toBytes();
        sendToAll(StreamCommand::Format, bytes.data(), bytes.size());
    }
}

void TIPStreamServer::write(const uint8_t* data, size_t size) {
    bytesReceived += size;
    sendToAll(StreamCommand::Audio, data, size);
}

int TIPStreamServer::clientCount() {
    std::unique_lock g(clientsLock_, 1000ms);
    return int(clients_.size());
}

bool TIPStreamServer::openDevice() {
    uint16_t port = 0;
    {
        std::lock_guard g(formatLock_);
        if (!parsePort(port_.c_str(), &port)) return false;
    }
    shutDown(); // what a failed earlier run left
    if (!socket_.open(port, false, 0, 40960)) return false;
    socket_.reportUnreachable();
    boundPort_ = socket_.localPort();
    running_ = true;
    socketThread_ = std::thread([this] { socketLoop(); });
    deliveryThread_ = std::thread([this] { deliveryLoop(); });
    return true;
}

void TIPStreamServer::closeDevice() {
    sendToAll(StreamCommand::Bye, nullptr, 0);
    running_ = false;
    shutDown();
}

void TIPStreamServer::shutDown() {
    deliveryReady_.notify_all();
    if (socketThread_.joinable()) socketThread_.join();
    if (deliveryThread_.joinable()) deliveryThread_.join();
    reap(true);
    {
        std::lock_guard g(deliveryLock_);
        deliveryQueue_.clear();
    }
    std::lock_guard g(sendLock_);
    socket_.close();
}

void TIPStreamServer::socketLoop() {
    raiseThreadPriority();
    std::vector<uint8_t> buf(65536);
    while (running_) {
        UdpPeer peer;
        const long n = socket_.receive(buf.data(), buf.size(), &peer, 50);
        reap(false);
        if (n == UdpSocket::ReceiveFailed) {
            // The listening socket is gone: the server stops serving, lets its
            // clients go and closes its consumers as its own close would; the
            // threads are joined by the next open or close.
            running_ = false;
            deliveryReady_.notify_all();
            reap(true);
            markClosed();
            if (autoActivate) closeConsumers();
            break;
        }
        if (n == UdpSocket::ReceiveNothing) continue;
        if (n == UdpSocket::PeerUnreachable) {
            // Its port no longer listens: the peer left without a Bye.
            std::unique_lock g(clientsLock_, 100ms);
            if (g.owns_lock())
                for (auto& c : clients_)
                    if (c->peer == peer) c->leaving = true;
            continue;
        }
        bool known = false;
        {
            std::unique_lock g(clientsLock_, 100ms);
            if (g.owns_lock()) {
                for (auto& c : clients_)
                    known = known || (c->peer == peer && !c->leaving);
            }
        }
        // Not known, or not known for sure: admission looks again under the
        // lock. A refused peer's datagram goes no further.
        if (!known) {
            const Admission a = admit(peer);
            if (a == Admission::Busy) ++datagramsDropped;
            if (a == Admission::Busy || a == Admission::Refused) continue;
        }
        std::lock_guard g(deliveryLock_);
        if (deliveryQueue_.size() >= MaxDeliveryQueue) {
            ++datagramsDropped;
            continue;
        }
        deliveryQueue_.push_back({peer, std::vector<uint8_t>(buf.begin(), buf.begin() + n)});
        deliveryReady_.notify_one();
    }
}

TIPStreamServer::Admission TIPStreamServer::admit(const UdpPeer& peer) {
    socket_.setBuffers(0, 40960);
    std::unique_lock g(clientsLock_, 1000ms);
    if (!g.owns_lock()) return Admission::Busy;
    // The socket and delivery threads may both come here for one peer (a
    // Hello right after its Bye): the second finds the first one's record.
    size_t live = 0;
    for (auto& c : clients_) {
        if (c->leaving) continue;
        if (c->peer == peer) return Admission::Known;
        ++live;
    }
    if (live < size_t(std::max(0, maxClients.load()))) {
        auto c = std::make_unique<Client>();
        c->peer = peer;
        Client* raw = c.get();
        c->worker = std::thread([this, raw] { clientLoop(raw); });
        clients_.push_back(std::move(c));
        return Admission::Admitted;
    }
    g = {};
    static const uint8_t refusedBytes[8] = {StreamCommand::Refused, 0, 0, 1, 0, 0x80, 0, 0};
    std::unique_lock s(sendLock_, 50ms);
    if (s.owns_lock()) socket_.sendTo(peer, refusedBytes, sizeof refusedBytes);
    ++refused;
    return Admission::Refused;
}

void TIPStreamServer::deliveryLoop() {
    raiseThreadPriority();
    while (running_) {
        Delivery d;
        {
            std::unique_lock g(deliveryLock_);
            deliveryReady_.wait_for(g, 50ms, [&] { return !deliveryQueue_.empty() || !running_; });
            if (deliveryQueue_.empty()) continue;
            d = std::move(deliveryQueue_.front());
            deliveryQueue_.pop_front();
        }
        std::unique_lock g(clientsLock_, 100ms);
        if (!g.owns_lock()) {
            ++datagramsDropped;
            continue;
        }
        auto find = [&] {
            Client* found = nullptr;
            for (auto& c : clients_)
                if (c->peer == d.peer && !c->leaving) found = c.get();
            return found;
        };
        Client* target = find();
        if (!target) {
            // Its record was live when the datagram was queued and has left
            // since (a Bye just before): the peer comes again as a new one.
            g.unlock();
            admit(d.peer);
            if (!g.try_lock_for(100ms)) {
                ++datagramsDropped;
                continue;
            }
            target = find();
        }
        if (!target) continue; // refused or removed
        std::unique_lock in(target->inputLock, 100ms);
        if (!in.owns_lock() || target->input.size() >= MaxClientInput) {
            ++datagramsDropped;
            continue;
        }
        // A whole Bye ends the record at once, so that what the peer sends
        // next (a Hello at once) already finds it gone and starts afresh.
        const bool bye = d.bytes.size() == 8 && d.bytes[0] == StreamCommand::Bye && d.bytes[5] == 0x80 &&
                         d.bytes[6] == 0 && d.bytes[7] == 0;
        target->input.push_back(std::move(d.bytes));
        if (bye) target->leaving = true;
        target->inputReady.notify_one();
    }
}

void TIPStreamServer::clientLoop(Client* c) {
    raiseThreadPriority();
    std::vector<StreamPacket::Message> ready;
    while (!c->stop) {
        std::deque<std::vector<uint8_t>> pending;
        bool last = false;
        {
            std::unique_lock in(c->inputLock, 100ms);
            if (!in.owns_lock()) continue;
            c->inputReady.wait_for(in, 50ms,
                                   [&] { return !c->input.empty() || c->stop.load() || c->leaving.load(); });
            pending.swap(c->input);
            // Nothing is queued for a leaving record: this batch ends its input.
            last = c->leaving;
        }
        for (auto& d : pending) {
            StreamPacket::Reassembler& r = c->reassembler;
            const uint64_t seq0 = r.outOfSequence, dup0 = r.duplicates, crc0 = r.checksumFailures;
            r.feed(d.data(), d.size(), ready);
            outOfSequence += r.outOfSequence - seq0;
            duplicates += r.duplicates - dup0;
            checksumFailures += r.checksumFailures - crc0;
        }
        // What came before a Bye is handled; nothing after it.
        for (auto& m : ready) {
            if (c->stop) break;
            try {
                dispatch(c, m);
            } catch (...) {
            }
            if (m.command == StreamCommand::Bye) {
                last = true;
                break;
            }
        }
        ready.clear();
        if (last) break;
    }
    c->done = true;
}

void TIPStreamServer::dispatch(Client* c, StreamPacket::Message& m) {
    ++messagesReceived;
    if (StreamCommand::isFormat(m.command)) {
        // A record no codec could run is not applied, and the audio after it
        // is not heard: the decoder would take it for the previous format.
        const auto f = PipeFormat::parse(m.payload.data(), m.payload.size());
        c->formatReceived = f.has_value();
        if (f) {
            {
                std::lock_guard g(formatLock_);
                lastReceived_ = f;
            }
            if (InOutPipe* out = consumer()) out->applyFormat(*f, true);
        }
    } else if (StreamCommand::isAudio(m.command)) {
        if (c->formatReceived && !m.payload.empty()) deliver(m.payload.data(), m.payload.size());
    } else if (m.command == StreamCommand::Hello) {
        std::unique_lock g(c->sendLock, 50ms);
        if (!g.owns_lock()) return;
        sendMessage(c, StreamCommand::Hello, nullptr, 0);
        std::optional<PipeFormat> f;
        {
            std::lock_guard fl(formatLock_);
            f = outgoing_;
        }
        if (f) {
            const auto bytes = f->toBytes();
            sendMessage(c, StreamCommand::Format, bytes.data(), bytes.size());
        }
    } else if (m.command == StreamCommand::Bye) {
        c->leaving = true;
    }
}

bool TIPStreamServer::sendMessage(Client* c, uint8_t command, const uint8_t* payload, size_t size) {
    if (StreamCommand::isAudio(command) && !c->formatSent) return true;
    const uint16_t seq = ++c->sendSequence;
    std::unique_lock g(sendLock_, 50ms);
    if (!g.owns_lock()) return false;
    const auto datagrams = StreamPacket::chunks(command, seq, payload, size);
    bool sent = false;
    for (const auto& d : datagrams) {
        if (!socket_.isOpen() || socket_.sendTo(c->peer, d.data(), d.size()) <= 0) break;
        sent = true;
    }
    if (sent) ++messagesSent;
    if (StreamCommand::isFormat(command) && sent) c->formatSent = true;
    return sent;
}

void TIPStreamServer::sendToAll(uint8_t command, const uint8_t* payload, size_t size) {
    std::unique_lock g(clientsLock_, 100ms);
    if (!g.owns_lock()) return;
    for (auto& c : clients_) {
        if (c->leaving) continue;
        std::unique_lock s(c->sendLock, 50ms);
        if (s.owns_lock()) sendMessage(c.get(), command, payload, size);
    }
}

void TIPStreamServer::reap(bool all) {
    std::list<std::unique_ptr<Client>> gone;
    {
        std::unique_lock g(clientsLock_, 2000ms);
        if (!g.owns_lock()) return;
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (all || ((*it)->leaving && (*it)->done)) {
                gone.push_back(std::move(*it));
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : gone) {
        c->stop = true;
        c->inputReady.notify_all();
        if (c->worker.joinable()) c->worker.join();
    }
}

} // namespace audio
