#include "SimVoice.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QVariant>

using namespace audio;

SimVoice::SimVoice(QHostAddress ip, QObject* parent) : QObject(parent), ip_(std::move(ip)) {
    // 40 ms at 22050 Hz is the 882 samples per tick that speakNext counts on, and PreciseTimer
    // keeps the ticks from drifting.
    speakTimer_.setInterval(40);
    speakTimer_.setTimerType(Qt::PreciseTimer);
    connect(&speakTimer_, &QTimer::timeout, this, &SimVoice::speakNext);
}

SimVoice::~SimVoice() = default;

// The buffer keeps only the newest MaxHeard (1,323,000) bytes: if it is full and 1000 more bytes
// come in, the oldest 1000 are removed.
void SimVoice::keep(QByteArray& into, const std::vector<uint8_t>& pcm) {
    into.append(reinterpret_cast<const char*>(pcm.data()), qsizetype(pcm.size()));
    if (into.size() > MaxHeard) into.remove(0, into.size() - MaxHeard);
}

bool SimVoice::hearBroadcasts(QString* error) {
    // A second call keeps the sockets that are already open.
    if (hear_) return true;
    hear_ = new QUdpSocket(this);
    // The share flags let more than one socket bind port 17831 at the same time.
    if (!hear_->bind(QHostAddress::AnyIPv4, 17831, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QStringLiteral("bind 17831: %1").arg(hear_->errorString());
        // The failed socket is deleted, so hear_ stays null and a later call tries again.
        delete hear_;
        hear_ = nullptr;
        return false;
    }
    hear_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);
    connect(hear_, &QUdpSocket::readyRead, this, &SimVoice::onBroadcast);
    hearCd_ = new QUdpSocket(this);
    const QHostAddress group(QStringLiteral("225.1.2.6"));
    if (!hearCd_->bind(QHostAddress::AnyIPv4, 666, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) ||
        !hearCd_->joinMulticastGroup(group)) {
        *error = QStringLiteral("join 225.1.2.6:666: %1").arg(hearCd_->errorString());
        // stopHearing also closes the broadcast socket that already works, so the call opens both
        // sockets or neither.
        stopHearing();
        return false;
    }
    hearCd_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 21);
    connect(hearCd_, &QUdpSocket::readyRead, this, &SimVoice::onCd);
    return true;
}

void SimVoice::stopHearing() {
    delete hear_;
    hear_ = nullptr;
    delete hearCd_;
    hearCd_ = nullptr;
}

void SimVoice::onCd() {
    while (hearCd_ && hearCd_->hasPendingDatagrams()) {
        const QByteArray b = hearCd_->receiveDatagram().data();
        ++stats.cdDatagrams;
        // Datagrams of exactly 4096 and 2960 bytes are counted apart; every other size goes to
        // cdOther.
        ++(b.size() == 4096 ? stats.cd4096 : b.size() == 2960 ? stats.cd2960 : stats.cdOther);
        heardCd.append(b);
        // The cap is MaxHeardCd, 176400 * 20 = 3,528,000 bytes, and the oldest bytes are dropped
        // first.
        if (heardCd.size() > MaxHeardCd) heardCd.remove(0, heardCd.size() - MaxHeardCd);
    }
}

bool SimVoice::hearRelay(QString* error) {
    if (relay_) return true;
    relay_ = new QUdpSocket(this);
    // This binds the same group and port as hearCd_, and the share flags let both be open at once.
    if (!relay_->bind(QHostAddress::AnyIPv4, 666, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) ||
        !relay_->joinMulticastGroup(QHostAddress(QStringLiteral("225.1.2.6")))) {
        *error = QStringLiteral("relay 225.1.2.6:666: %1").arg(relay_->errorString());
        stopRelay();
        return false;
    }
    relay_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);
    connect(relay_, &QUdpSocket::readyRead, this, &SimVoice::onRelay);
    return true;
}

void SimVoice::stopRelay() {
    delete relay_;
    relay_ = nullptr;
}

void SimVoice::onRelay() {
    while (relay_ && relay_->hasPendingDatagrams()) {
        const QByteArray b = relay_->receiveDatagram().data();
        ++stats.relayDatagrams;
        // 882 bytes of 8-bit mono at 22050 Hz is one 40 ms block.
        stats.relay882 += b.size() == 882 ? 1 : 0;
        heardRelay.append(b);
        if (heardRelay.size() > MaxHeard) heardRelay.remove(0, heardRelay.size() - MaxHeard);
    }
}

void SimVoice::answerIntercom(const QByteArray& addressList) {
    if (ignoreIntercom) return;
    // Splitting on '\n' and trimming removes the CR of CR LF lines. Blank, malformed, IPv6 and
    // loopback lines are skipped. If no line qualifies, nothing happens and joinedAt keeps its old
    // value.
    for (const QByteArray& line : addressList.split('\n')) {
        const QHostAddress a(QString::fromLatin1(line.trimmed()));
        if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback()) continue;
        QString error;
        // joinedAt is set before the join, so it records the choice even when the join fails. The
        // function returns after this one attempt.
        joinedAt = line.trimmed();
        if (!joinIntercom(a, 17851, echoIntercom, &error)) qWarning("student-sim: %s", qPrintable(error));
        return;
    }
}

void SimVoice::onBroadcast() {
    while (hear_ && hear_->hasPendingDatagrams()) {
        const QNetworkDatagram d = hear_->receiveDatagram();
        const QByteArray b = d.data();
        ++stats.datagrams;
        const auto p =
            BroadcastDatagram::parse(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
        if (!p) {
            ++stats.corrupt;
            continue;
        }
        if (p->kind == BroadcastDatagram::Parsed::Kind::Format) {
            ++stats.formats;
            // A new decoder is made only when none exists or the format changed, so a repeated
            // identical Format keeps the decoder's state.
            if (!broadcastDecoder_ || p->format != broadcastFormat)
                broadcastDecoder_ =
                    makeWaveCodec(p->format.tag, false, {p->format.rate, p->format.bits, p->format.channels});
            broadcastFormat = p->format;
            continue;
        }
        ++stats.data;
        // Sequences wrap at 16. If the last was 14 and this one is 1, then (1 - 14 - 1 + 16) % 16
        // = 2 datagrams (15 and 0) are counted lost. Nothing is counted before the first data
        // datagram.
        if (lastSequence_ >= 0) stats.lost += (p->sequence - lastSequence_ - 1 + 16) % 16;
        // This is updated even when there is no decoder yet, so the loss count also covers data
        // that arrives before the first Format.
        lastSequence_ = p->sequence;
        // Like an agent, data before the first format is not playable.
        if (!broadcastDecoder_) continue;
        std::vector<uint8_t> pcm;
        broadcastDecoder_->convert(p->payload, p->payloadSize, false, pcm);
        keep(heardBroadcast, pcm);
    }
}

bool SimVoice::joinIntercom(const QHostAddress& console, quint16 port, bool echo, QString* error) {
    // Rejoining first sends Bye from the old socket.
    leaveIntercom();
    stream_ = new QUdpSocket(this);
    // Port 0 picks a free port, and binding to ip_ makes the agent's own address the source the
    // console sees.
    if (!stream_->bind(ip_, 0)) {
        *error = QStringLiteral("bind %1: %2").arg(ip_.toString(), stream_->errorString());
        delete stream_;
        stream_ = nullptr;
        return false;
    }
    connect(stream_, &QUdpSocket::readyRead, this, &SimVoice::onStream);
    console_ = console;
    port_ = port;
    echo_ = echo;
    sequence_ = 0;
    reassembler_ = {};
    // The sequence, reassembly state and format are cleared for the new session; intercomDecoder_
    // is left as it was.
    intercomFormat.reset();
    // send increments the sequence first, so Hello goes out as sequence 1.
    send(StreamCommand::Hello);
    return true;
}

void SimVoice::leaveIntercom() {
    speakTimer_.stop();
    if (!stream_) return;
    // Bye must go out before the delete, because send does nothing once stream_ is null.
    send(StreamCommand::Bye);
    delete stream_;
    stream_ = nullptr;
}

void SimVoice::send(uint8_t command, const QByteArray& payload) {
    if (!stream_) return;
    // One sequence number covers each message and all of its chunks; quint16 wraps after 65535.
    // stats.sent counts messages, not datagrams.
    ++sequence_;
    for (const auto& d :
         StreamPacket::chunks(command, sequence_, reinterpret_cast<const uint8_t*>(payload.constData()),
                              size_t(payload.size())))
        stream_->writeDatagram(reinterpret_cast<const char*>(d.data()), qint64(d.size()), console_, port_);
    ++stats.sent;
}

void SimVoice::onStream() {
    std::vector<StreamPacket::Message> messages;
    while (stream_ && stream_->hasPendingDatagrams()) {
        const QNetworkDatagram d = stream_->receiveDatagram();
        const QByteArray b = d.data();
        reassembler_.feed(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()), messages);
    }
    // Messages are handled only after every pending datagram has been read.
    for (auto& m : messages)
        handle(m);
}

void SimVoice::handle(StreamPacket::Message& m) {
    ++stats.messages;
    const QByteArray payload(reinterpret_cast<const char*>(m.payload.data()), qsizetype(m.payload.size()));
    if (StreamCommand::isFormat(m.command)) {
        intercomFormat = PipeFormat::parse(m.payload.data(), m.payload.size());
        // The decoder is cleared before the parse result is checked, so after an unparsable
        // Format, audio is still counted but not kept.
        intercomDecoder_.reset();
        if (intercomFormat) intercomDecoder_ = makeWaveCodec(intercomFormat->tag, false, intercomFormat->pcm);
        // The echo is a new message with this side's own sequence number, carrying the same
        // command and payload.
        if (echo_) send(m.command, payload);
    } else if (StreamCommand::isAudio(m.command)) {
        ++stats.audio;
        if (intercomDecoder_) {
            std::vector<uint8_t> pcm;
            intercomDecoder_->convert(m.payload.data(), m.payload.size(), false, pcm);
            keep(heardIntercom, pcm);
        }
        if (echo_) send(m.command, payload);
    } else if (m.command == StreamCommand::Refused) {
        ++stats.refused;
    } else if (m.command == StreamCommand::Bye) {
        ++stats.byes;
    }
}

void SimVoice::speak(const QByteArray& pcm) {
    const PipeFormat f{TagGsm610, {22050, 8, 1}};
    const auto bytes = f.toBytes();
    send(StreamCommand::Format,
         QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    // A fresh encoder on every call restarts the speech from its first byte.
    encoder_ = makeWaveCodec(TagGsm610, true, f.pcm);
    speech_ = pcm;
    speechAt_ = 0;
    speakTicks_ = 0;
    speakTimer_.start();
}

void SimVoice::speakNext() {
    // With the microphone off, the tick returns before it is counted, so the pacing pauses instead
    // of skipping speech.
    if (!microphoneOn) return;
    // 882 samples every 40 ms, coded in whole 320-sample blocks like the console's codec.
    ++speakTicks_;
    // Tick n allows up to n * 882 bytes; for example, tick 3 allows 2646 bytes, or the whole
    // speech if it is shorter.
    const qsizetype end = std::min<qsizetype>(speech_.size(), speakTicks_ * 882);
    // The timer stops once fewer than 320 bytes remain, so a trailing partial block is never sent.
    if (!encoder_ || speechAt_ + 320 > speech_.size()) {
        speakTimer_.stop();
        return;
    }
    std::vector<uint8_t> gsm;
    // The encoder gets the bytes from speechAt_ up to end and reports how many it used; the rest
    // carries over to the next tick. With whole 320-byte blocks, tick 1 uses 640 of 882 bytes, and
    // tick 2 uses 960 of the 1124 bytes then available. The restart flag is true only for the
    // first chunk.
    const size_t used =
        encoder_->convert(reinterpret_cast<const uint8_t*>(speech_.constData() + speechAt_),
                          size_t(std::max<qsizetype>(0, end - speechAt_)), speechAt_ == 0, gsm);
    speechAt_ += qsizetype(used);
    // A tick whose bytes fill no block sends nothing.
    if (!gsm.empty())
        send(StreamCommand::Audio,
             QByteArray(reinterpret_cast<const char*>(gsm.data()), qsizetype(gsm.size())));
}
