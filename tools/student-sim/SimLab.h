#pragma once
// The simulated classroom: N agents on consecutive addresses, and the line
// protocol that drives them. One command per line in, answer lines out, the
// last one "ok" or "err <reason>". Main thread only. See docs/student-sim.md.
#include "SimAgent.h"
#include "SimVoice.h"

#include <QElapsedTimer>
#include <QStringList>
#include <vector>

struct SimOptions {
    int count = 30;
    QHostAddress firstIp{QStringLiteral("127.0.0.11")};
    QString namePrefix = QStringLiteral("PC");
    bool announce = false;  // announce from the start
    int announceMs = 500;   // announcement period
    quint16 ipxPort = 8213; // UDP port of IPX carried in UDP
};

class QUdpSocket;
class SimIpxAgent;
class SimIpxEar;

class SimLab : public QObject {
    Q_OBJECT
public:
    explicit SimLab(const SimOptions& options, QObject* parent = nullptr);
    // Powers every agent on and opens the wake-on-LAN ear (UDP 7901, shared,
    // open even for agents that are off, as a network card is); false with
    // the first failure.
    bool start(QString* error);
    // Runs one command line; returns the answer lines (last is "ok" or "err ...").
    QStringList execute(const QString& line);
    bool quitRequested() const { return quit_; }
    SimAgent& agent(int i) { return *agents_[size_t(i)]; }
    int count() const { return int(agents_.size()); }

    // Every datagram heard on UDP 7901, in order ('W' records). A magic
    // packet for an agent's MAC is also recorded in that agent's log.
    QList<SimRecord> wakes;

private:
    void onWake();
    // Agent indexes named by an argument: a number or "all".
    bool pick(const QString& arg, QList<int>* out, QString* error) const;
    QStringList agentCommand(const QString& cmd, const QStringList& args);

    QElapsedTimer clock_;
    QStringList voiceCommand(const QString& cmd, int i, const QStringList& args);
    QStringList tutorCommand(const QString& cmd, int i, const QStringList& args);

    std::vector<SimAgent*> agents_;
    std::vector<SimVoice*> voices_;
    // IPX carried in UDP: one ear for the lab, one IPX side per agent.
    void startIpx();
    QStringList ipxCommand(const QString& cmd, int i, const QStringList& args);
    SimIpxEar* ipxEar_ = nullptr;
    std::vector<SimIpxAgent*> ipx_;
    quint16 ipxPort_ = 8213;
    bool announceAtStart_ = false;
    bool quit_ = false;
    QUdpSocket* wakeEar_ = nullptr;
};
