#pragma once
// One simulated StudentAgent: accepts the console's link on its own address,
// port 7509; hears the class broadcasts on UDP 7519; announces itself to the
// ConsoleInbox (225.1.2.8:1525) until told to stop; records every byte
// string it receives, in order, with a timestamp. Main thread only.
//
// Later features are new entries in the reaction table (a command word, the
// channel it comes on, and what the agent does with the argument), so a seed
// machine, pictures, frames or voice are new reactions, not a new agent.
#include "SimMonitor.h"
#include "SimScreen.h"
#include "SimTutor.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

struct SimRecord {
    qint64 ms = 0;    // since the simulator started
    char channel = 0; // 'L' the link (one read), 'B' a class broadcast datagram,
                      // 'D' a discussion datagram (UDP 555), 'F' a film fetched through a share
    QByteArray bytes;
    QString from; // 'B': the sender as "address:port"
};

struct SimIdentity {
    int index = 0;
    QHostAddress ip;
    QByteArray computer; // GBK
    QByteArray student;  // GBK, used in roll-call answers
    QByteArray mac;      // "00.16.3E.xx.xx.xx"
};

class SimAgent : public QObject {
    Q_OBJECT
public:
    SimAgent(SimIdentity id, const QElapsedTimer& clock, int announceMs, QObject* parent = nullptr);

    const SimIdentity& identity() const { return id_; }
    QByteArray ipText() const { return id_.ip.toString().toLatin1(); }

    // Machine on: listen for the link and hear broadcasts. False with a reason on failure.
    bool powerOn(QString* error);
    // Machine switched off: the link closes, nothing is heard or announced.
    void powerOff();
    bool isOn() const { return server_ != nullptr; }
    bool linked() const;
    bool announcing() const { return announceTimer_.isActive(); }
    void startAnnouncing();
    void stopAnnouncing() { announceTimer_.stop(); }
    // Answers commands by itself (roll call, process list) when on.
    bool autoReply = true;
    QList<QByteArray> processes = {"explorer.exe", "notepad.exe"};

    // Bytes on the link; false when no link is up.
    bool sendOnLink(const QByteArray& bytes);
    // One datagram to the ConsoleInbox, as announcements and reports go.
    bool sendToInbox(const QByteArray& bytes);
    // One discussion datagram: broadcast to 255.255.255.255:555 from its address.
    bool sendTalk(const QByteArray& bytes);
    // Fetches \\NAME\SHARE\FILE as guest with smbclient from the link's
    // peer; records 'F' "size <n>" or "failed <reason>" when done.
    void fetchFilm(const QByteArray& uncPath);
    int fetchesRunning() const { return fetches_; }

    // Closes the link only (the agent keeps listening).
    void dropLink();

    QList<SimRecord> records;
    // The screen broadcast receiver (and SeedMachine) of this agent.
    SimScreen& screen() { return *screen_; }
    // The monitored screen of this agent.
    SimMonitor& monitor() { return *monitor_; }
    // The tutored or demonstrating screen of this agent.
    SimTutor& tutor() { return *tutor_; }
    // One datagram from the agent's address to any host and port.
    bool sendUdp(const QHostAddress& to, quint16 port, const QByteArray& bytes);
    // Link reads that held more than one envelope. A real agent takes each
    // read as one message, so the console must never let sends run together.
    QList<SimRecord> gluedReads;

    // A reaction to a command word arriving on channel 'L' or 'B'. The word is
    // matched at the start of the body; the argument is the rest.
    struct Reaction {
        char channel;
        QByteArray word;
        bool wholeBody;   // the body must be exactly the word
        bool isAutoReply; // switched off by autoReply = false
        std::function<void(const QByteArray& argument)> act;
    };
    QList<Reaction> reactions;

signals:
    void linkChanged(bool up);

private:
    void installReactions();
    void onNewConnection();
    void onLinkData();
    void onBroadcast();
    void onTalk();
    void announce();
    void received(char channel, const QByteArray& bytes, const QString& from = {});
    void react(char channel, const QByteArray& bytes);
    static QList<qsizetype> envelopeStarts(const QByteArray& bytes);

    SimIdentity id_;
    const QElapsedTimer& clock_;
    QTcpServer* server_ = nullptr;
    QTcpSocket* link_ = nullptr;
    QUdpSocket* hear_ = nullptr;
    QUdpSocket* speak_ = nullptr;
    QUdpSocket* talk_ = nullptr; // the discussion port, shared by all agents
    int fetches_ = 0;
    QTimer announceTimer_;
    SimScreen* screen_ = nullptr;
    std::unique_ptr<SimMonitor> monitor_;
    SimTutor* tutor_ = nullptr;
};
