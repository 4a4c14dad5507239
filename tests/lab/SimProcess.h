#pragma once
// A student-sim child process in the agents' namespace, driven through its
// line protocol. Used by the lab tests and the lab benchmark. Main thread.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>

struct SimRecord {
    char channel = 0; // 'L' link read, 'B' class broadcast datagram, 'W' wake-on-LAN datagram
    qint64 ms = 0;
    QByteArray bytes;
    QString from; // 'B': the sender "address:port"
};

class SimProcess {
public:
    // Starts student-sim (path from LAB_SIM) with count agents from
    // LAB_AGENT_FIRST_IP inside LAB_AGENT_NS, plus extra arguments.
    // Returns false (with the reason in error()) when it could not start.
    bool start(int count, const QStringList& extra = {});
    // Fails the running test if any link read held two envelopes, sends
    // "quit" and waits for the end; kills the child (by its PID) if it hangs.
    void stop();
    ~SimProcess() { stop(); }

    // Runs one command; returns the answer lines without the final "ok".
    // An "err" answer or a dead child is recorded in error() and returns {}.
    QStringList command(const QString& line);
    // Every record of one agent, in order.
    QList<SimRecord> log(int agent);
    // Concatenated link bytes and the list of broadcast datagrams of one agent.
    QByteArray linkBytes(int agent);
    QList<QByteArray> broadcasts(int agent);
    // Senders of the broadcast datagrams, in the same order.
    QStringList broadcastSenders(int agent);
    int linkedCount();
    // Every datagram the lab heard on the wake-on-LAN port, in order.
    QList<SimRecord> wakes();
    QString error() const { return error_; }
    static QString agentIp(int agent);

private:
    QByteArray readLine(int boundMs);
    static QList<SimRecord> parseRecords(const QStringList& lines);
    QProcess proc_;
    QString error_;
};
