/*
 * Simulates one networked machine: a TCP server on port 7509 accepts one link at a time, one UDP
 * socket hears broadcasts on 7519, another optionally hears port 555, and a socket bound to the
 * agent's own address sends all outgoing datagrams. Each received read, and each film fetch
 * outcome, is appended to records with the shared clock's elapsed time and a channel letter ('L',
 * 'B', 'D', 'F'). Link and broadcast reads are matched against a reaction table that drives the
 * screen, monitor and tutor helpers, which answer through the agent's send functions. powerOn must
 * come first, as startAnnouncing and every send do nothing while the agent is off; powerOff stops
 * the helpers and closes the sockets.
 */
#include "SimAgent.h"

#include "base/Gbk.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

namespace W = CommandWords;
using CommandEnvelope::build;

// The screen and tutor helpers send to the multicast inbox and the monitor only over the link;
// their callbacks go through send functions that return false while the agent is off or unlinked.
SimAgent::SimAgent(SimIdentity id, const QElapsedTimer& clock, int announceMs, QObject* parent)
    : QObject(parent), id_(std::move(id)), clock_(clock) {
    // An interval of 0 or less is raised to 1 ms.
    announceTimer_.setInterval(qMax(announceMs, 1));
    connect(&announceTimer_, &QTimer::timeout, this, &SimAgent::announce);
    screen_ = new SimScreen([this](const QByteArray& bytes) { return sendToInbox(bytes); }, this);
    monitor_ =
        std::make_unique<SimMonitor>([this](const QByteArray& bytes) { return sendOnLink(bytes); }, this);
    tutor_ = new SimTutor(
        id_.ip, [this](const QByteArray& bytes) { return sendToInbox(bytes); }, this);
    installReactions();
}

// Returns true at once when already on. Sockets open in the order server, hearing, speaking, and a
// failure writes to *error, which must then be non-null, and undoes what was opened; only the
// discussion socket may fail without failing the call.
bool SimAgent::powerOn(QString* error) {
    if (isOn()) return true;
    server_ = new QTcpServer(this);
    if (!server_->listen(id_.ip, 7509)) {
        *error = QStringLiteral("listen %1:7509: %2").arg(id_.ip.toString(), server_->errorString());
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QTcpServer::newConnection, this, &SimAgent::onNewConnection);
    hear_ = new QUdpSocket(this);
    // ShareAddress with ReuseAddressHint lets several agents on one host bind the same broadcast
    // port.
    if (!hear_->bind(QHostAddress::AnyIPv4, 7519, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QStringLiteral("bind 7519: %1").arg(hear_->errorString());
        powerOff();
        return false;
    }
    connect(hear_, &QUdpSocket::readyRead, this, &SimAgent::onBroadcast);
    speak_ = new QUdpSocket(this);
    // Bound to the agent's own address with any free port, so outgoing datagrams carry that
    // address as their sender.
    if (!speak_->bind(id_.ip, 0)) {
        *error = QStringLiteral("bind %1: %2").arg(id_.ip.toString(), speak_->errorString());
        powerOff();
        return false;
    }
    // A TTL of 1 keeps multicast datagrams from crossing a router.
    speak_->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    // The discussion port is privileged: without it the agent still works, it only hears no discussion.
    talk_ = new QUdpSocket(this);
    if (talk_->bind(QHostAddress::AnyIPv4, 555, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        connect(talk_, &QUdpSocket::readyRead, this, &SimAgent::onTalk);
    } else {
        delete talk_;
        talk_ = nullptr;
    }
    return true;
}

// Stops the announcing, the helpers and the link first, then deletes the four sockets; deleting a
// null pointer does nothing and each pointer is reset, so this also undoes a half-finished powerOn
// and can run twice.
void SimAgent::powerOff() {
    stopAnnouncing();
    screen_->stopReceiving();
    tutor_->stop();
    dropLink();
    for (QObject* o : {static_cast<QObject*>(server_), static_cast<QObject*>(hear_),
                       static_cast<QObject*>(speak_), static_cast<QObject*>(talk_)})
        delete o;
    talk_ = nullptr;
    server_ = nullptr;
    hear_ = nullptr;
    speak_ = nullptr;
}

bool SimAgent::linked() const {
    return link_ && link_->state() == QAbstractSocket::ConnectedState;
}

// link_ is cleared and this agent's handlers are removed from the socket before close, so its
// disconnected handler cannot call dropLink again; deleteLater is used because this can run inside
// that socket's own disconnected signal.
void SimAgent::dropLink() {
    if (!link_) return;
    QTcpSocket* s = link_;
    link_ = nullptr;
    s->disconnect(this);
    s->close();
    s->deleteLater();
    emit linkChanged(false);
}

void SimAgent::onNewConnection() {
    // Takes every pending connection; each one replaces the previous link, so only the last stays,
    // and linkChanged goes false then true whenever one replaces another.
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        // A new link replaces the old one, as when the console reconnects.
        dropLink();
        link_ = s;
        connect(s, &QTcpSocket::readyRead, this, &SimAgent::onLinkData);
        // Compares with link_ so a replaced socket's later disconnect cannot drop the newer link.
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            if (s == link_) dropLink();
        });
        emit linkChanged(true);
    }
}

void SimAgent::onLinkData() {
    if (!link_) return;
    // One read may hold several envelopes; received splits them.
    received('L', link_->readAll());
}

void SimAgent::onBroadcast() {
    while (hear_ && hear_->hasPendingDatagrams()) {
        const QNetworkDatagram d = hear_->receiveDatagram();
        // The sender is recorded as address:port text next to the datagram.
        received('B', d.data(),
                 QStringLiteral("%1:%2").arg(d.senderAddress().toString()).arg(d.senderPort()));
    }
}

void SimAgent::onTalk() {
    while (talk_ && talk_->hasPendingDatagrams()) {
        const QNetworkDatagram d = talk_->receiveDatagram();
        // Discussion datagrams are only recorded, never matched against the reactions.
        records.append({clock_.elapsed(), 'D', d.data(),
                        QStringLiteral("%1:%2").arg(d.senderAddress().toString()).arg(d.senderPort())});
    }
}

bool SimAgent::sendTalk(const QByteArray& bytes) {
    if (!speak_) return false;
    // True only when the whole datagram was written.
    return speak_->writeDatagram(bytes, QHostAddress::Broadcast, 555) == bytes.size();
}

void SimAgent::fetchFilm(const QByteArray& uncPath) {
    // \\NAME\SHARE\FILE; the name is not resolved: the share is read from the link's peer.
    const QString path = gbk::toUnicode(uncPath);
    // For \\PC\films\a.avi, mid(2) drops the two leading backslashes and the split gives PC, films
    // and a.avi; a missing prefix, any other count of parts or no link is recorded as a failure.
    const QStringList parts = path.mid(2).split(QLatin1Char('\\'));
    auto record = [this](const QByteArray& what) { records.append({clock_.elapsed(), 'F', what, {}}); };
    if (!path.startsWith(QStringLiteral("\\\\")) || parts.size() != 3 || !link_) {
        record("failed bad path or no link");
        return;
    }
    // The temporary directory and the process live until one of the two handlers below frees them;
    // fetches_ counts fetches still running.
    auto* dir = new QTemporaryDir;
    auto* proc = new QProcess(this);
    const QString target = dir->filePath(QStringLiteral("film"));
    QString quoted = parts[2];
    // Double quotes in the file name are escaped because it sits inside a quoted smbclient get
    // command.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    proc->setProgram(QStringLiteral("smbclient"));
    // -I sends smbclient to the link's peer address, so NAME is used only in the share path.
    proc->setArguments({QStringLiteral("-N"), QStringLiteral("//%1/%2").arg(parts[0], parts[1]),
                        QStringLiteral("-I"), link_->peerAddress().toString(), QStringLiteral("-c"),
                        QStringLiteral("get \"%1\" \"%2\"").arg(quoted, target)});
    proc->setProcessChannelMode(QProcess::MergedChannels);
    ++fetches_;
    // Success needs exit code 0 and the file on disk, and records only its size; otherwise the
    // merged output, whitespace collapsed and cut to 300 bytes, is recorded.
    connect(proc, &QProcess::finished, this, [this, proc, dir, target, record](int code) {
        --fetches_;
        const QFileInfo got(target);
        if (code == 0 && got.exists())
            record("size " + QByteArray::number(got.size()));
        else
            record("failed " + proc->readAll().simplified().left(300));
        proc->deleteLater();
        delete dir;
    });
    connect(proc, &QProcess::errorOccurred, this, [this, proc, dir, record](QProcess::ProcessError e) {
        // Only a start failure is handled here, since finished is not emitted for a process that
        // never started; other errors are left to the finished handler.
        if (e != QProcess::FailedToStart) return;
        --fetches_;
        record("failed smbclient did not start");
        proc->deleteLater();
        delete dir;
    });
    proc->start();
}

void SimAgent::received(char channel, const QByteArray& bytes, const QString& from) {
    // Every read is recorded whole before any split, and only link reads are searched for more
    // than one envelope.
    records.append({clock_.elapsed(), channel, bytes, from});
    const QList<qsizetype> starts = channel == 'L' ? envelopeStarts(bytes) : QList<qsizetype>{};
    if (starts.size() < 2) {
        react(channel, bytes);
        return;
    }
    // A read with several envelopes is also kept in gluedReads, then each slice runs from its
    // start to the next, the last to the end: starts {0, 40} give mid(0, 40) and mid(40, -1).
    gluedReads.append(records.last());
    // Still act on each envelope, so one fault does not hide the next.
    for (qsizetype i = 0; i < starts.size(); ++i)
        react(channel, bytes.mid(starts[i], i + 1 < starts.size() ? starts[i + 1] - starts[i] : -1));
}

// Where envelopes begin in one read: at 0, and wherever the prefix is followed
// by a word of the catalogue (a text that merely mentions the prefix is not a
// second envelope; one that quotes a whole command is taken for one).
QList<qsizetype> SimAgent::envelopeStarts(const QByteArray& bytes) {
    // Built once, on the first call.
    static const QList<QByteArray> words = CommandWords::all();
    const QByteArray& prefix = CommandEnvelope::Prefix();
    QList<qsizetype> starts;
    // A read that does not begin with the prefix gives no starts, so received treats it as one
    // body.
    if (!bytes.startsWith(prefix)) return starts;
    starts << 0;
    // Searching from 1 skips the envelope at 0, and each hit moves the search on by one byte.
    for (qsizetype at = bytes.indexOf(prefix, 1); at >= 0; at = bytes.indexOf(prefix, at + 1)) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(at + prefix.size());
        if (std::any_of(words.begin(), words.end(), [&](const QByteArray& w) { return rest.startsWith(w); }))
            starts << at;
    }
    return starts;
}

void SimAgent::react(char channel, const QByteArray& bytes) {
    // Walks the table in order and runs only the first fitting reaction: same channel, body
    // beginning with its word, the word being the whole body when wholeBody is set, and autoReply
    // on for an auto-reply; the action gets the body after the word. Bytes with an empty body do
    // nothing.
    const QByteArray body = CommandEnvelope::body(bytes);
    if (body.isEmpty()) return;
    for (const Reaction& r : reactions) {
        if (r.channel != channel || !body.startsWith(r.word)) continue;
        if (r.wholeBody && body.size() != r.word.size()) continue;
        if (r.isAutoReply && !autoReply) continue;
        r.act(body.mid(r.word.size()));
        return;
    }
}

void SimAgent::installReactions() {
    // A failed screen receive is only logged.
    auto receive = [this](const QByteArray&) {
        QString error;
        if (!screen_->receive(&error)) qWarning("student-sim: %s", qPrintable(error));
    };
    auto stop = [this](const QByteArray&) { screen_->stopReceiving(); };
    // Fields are channel, word, whole-body flag, auto-reply flag and action; roll call, process
    // list and cinema open are the only auto-replies, and the entries that take an argument (stop
    // announcing, cinema open, client seed) are the only ones not whole-body.
    reactions = {
        {'L', W::ScreenBroadcast(), true, false, receive},
        {'B', W::ScreenToAll(), true, false, receive},
        {'L', W::BroadcastSeed(), true, false,
         [this, receive](const QByteArray& a) {
             receive(a);
             screen_->setSeed(true);
         }},
        {'L', W::StopBroadcast(), true, false, stop},
        {'B', W::StopScreenToAll(), true, false, stop},
        {'B', W::FrameEnd(), true, false, [this](const QByteArray&) { screen_->frameEnd(); }},
        {'B', W::StopAnnouncing(), false, false,
         [this](const QByteArray& name) {
             // Stops only when the name after the word equals this agent's upper-cased computer
             // name.
             if (name == gbk::upper(id_.computer)) stopAnnouncing();
         }},
        {'B', W::Relogin(), true, false, [this](const QByteArray&) { startAnnouncing(); }},
        {'L', W::RollCall(), true, true,
         [this](const QByteArray&) {
             // The reply joins the prefix, the address text, the roll-call word and the student
             // value directly, without build.
             sendOnLink(CommandEnvelope::Prefix() + ipText() + W::RollCall() + id_.student);
         }},
        {'L', W::ListProcesses(), true, true,
         [this](const QByteArray&) { sendOnLink(build(W::ListProcesses(), processes.join("\r\n"))); }},
        {'L', W::CinemaOpen(), false, true, [this](const QByteArray& unc) { fetchFilm(unc); }},
        {'L', W::ScreenMonitor(), true, false, [this](const QByteArray&) { monitor_->onRequest(); }},
        {'L', W::MonitorNext(), true, false, [this](const QByteArray&) { monitor_->onNext(); }},
        {'L', W::MonitorEnd(), true, false, [this](const QByteArray&) { monitor_->onEnd(); }},
        {'L', W::RemoteTutoring(), true, false, [this](const QByteArray&) { tutor_->start(false); }},
        {'L', W::Demonstration(), true, false, [this](const QByteArray&) { tutor_->start(true); }},
        {'L', W::StopDemonstration(), true, false, [this](const QByteArray&) { tutor_->stop(); }},
        {'B', W::ChunkReceived(), true, false, [this](const QByteArray&) { tutor_->onAck(); }},
        {'B', W::Continue(), true, false, [this](const QByteArray&) { tutor_->onContinue(); }},
        {'B', W::ClientSeed(), false, false, [this](const QByteArray& name) { tutor_->onClientSeed(name); }},
    };
}

// Does nothing while off; otherwise sends one request now and one per timer interval after that.
void SimAgent::startAnnouncing() {
    if (!isOn()) return;
    announce();
    announceTimer_.start();
}

void SimAgent::announce() {
    // The request carries the address text, the computer name between the name markers, and the
    // mac value.
    sendToInbox(build(W::LoginRequest(), ipText() + W::NameOpen() + id_.computer + W::NameClose() + id_.mac));
}

bool SimAgent::sendToInbox(const QByteArray& bytes) {
    if (!speak_) return false;
    // Fails while off or when the datagram was written only in part.
    return speak_->writeDatagram(bytes, QHostAddress(QStringLiteral("225.1.2.8")), 1525) == bytes.size();
}

bool SimAgent::sendUdp(const QHostAddress& to, quint16 port, const QByteArray& bytes) {
    if (!speak_) return false;
    return speak_->writeDatagram(bytes, to, port) == bytes.size();
}

// Returns true whenever the link is connected; flush writes the queued bytes at once instead of
// waiting for the event loop.
bool SimAgent::sendOnLink(const QByteArray& bytes) {
    if (!linked()) return false;
    link_->write(bytes);
    link_->flush();
    return true;
}
