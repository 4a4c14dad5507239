#pragma once
// The voice side of one simulated agent: hears the console's voice broadcast
// on UDP 17831 and the CD-quality multicast on 225.1.2.6:666, and joins the console's intercom on UDP 17851
// as a stream client that listens, speaks a file, or echoes what it hears. What it hears is decoded to 8-bit
// PCM and kept (at most MaxHeard bytes per channel) for the tests to compare. Main thread only.
#include "audio/BroadcastDatagram.h"
#include "audio/PipeFormat.h"
#include "audio/StreamPacket.h"
#include "audio/WaveCodec.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

class QUdpSocket;

class SimVoice : public QObject {
    Q_OBJECT
public:
    SimVoice(QHostAddress ip, QObject* parent = nullptr);
    ~SimVoice() override;

    static constexpr qsizetype MaxHeard = 22050 * 60;
    static constexpr qsizetype MaxHeardCd = 176400 * 20;

    bool hearBroadcasts(QString* error);
    void stopHearing();
    // Sends Hello to the console's stream port from this agent's address.
    bool joinIntercom(const QHostAddress& console, quint16 port, bool echo, QString* error);
    // Speaks 8-bit mono 22050 Hz PCM: its Format, then one GSM message per 40 ms.
    void speak(const QByteArray& pcm);
    void leaveIntercom();
    bool inIntercom() const { return stream_ != nullptr; }
    // The console's "语音对讲": joins at the first address of the CR LF list
    // (port 17851); echo or listen as set by "intercommode".
    void answerIntercom(const QByteArray& addressList);
    bool echoIntercom = false;
    bool ignoreIntercom = false; // never comes
    // The relay of an intercom: raw 22050 Hz 8-bit mono on 225.1.2.6:666,
    // heard from "语音转播" until "停止语音".
    bool hearRelay(QString* error);
    void stopRelay();
    bool hearingRelay() const { return relay_ != nullptr; }
    // "关闭话筒" switches the microphone; speaking is silent while it is off.
    bool microphoneOn = true;
    QByteArray heardRelay;
    QByteArray joinedAt; // the address answerIntercom chose

    QByteArray heardBroadcast, heardIntercom;
    // Raw 16-bit stereo PCM of the multicast, datagrams as they came.
    QByteArray heardCd;
    // Counters shown by "voicestats".
    struct Stats {
        qint64 datagrams = 0, corrupt = 0, formats = 0, data = 0, lost = 0;
        qint64 messages = 0, refused = 0, byes = 0, audio = 0, sent = 0;
        qint64 cdDatagrams = 0, cd4096 = 0, cd2960 = 0, cdOther = 0;
        qint64 relayDatagrams = 0, relay882 = 0, micSwitches = 0;
    } stats;
    audio::BroadcastFormat broadcastFormat;
    std::optional<audio::PipeFormat> intercomFormat;

private:
    void onBroadcast();
    void onCd();
    void onRelay();
    void onStream();
    void handle(audio::StreamPacket::Message& m);
    void send(uint8_t command, const QByteArray& payload = {});
    void speakNext();
    static void keep(QByteArray& into, const std::vector<uint8_t>& pcm);

    QHostAddress ip_;
    QUdpSocket* hear_ = nullptr;
    QUdpSocket* hearCd_ = nullptr;
    QUdpSocket* relay_ = nullptr;
    QUdpSocket* stream_ = nullptr;
    QHostAddress console_;
    quint16 port_ = 0;
    bool echo_ = false;
    quint16 sequence_ = 0;
    audio::StreamPacket::Reassembler reassembler_;
    std::unique_ptr<audio::WaveCodec> broadcastDecoder_, intercomDecoder_, encoder_;
    int lastSequence_ = -1;
    QByteArray speech_;
    qsizetype speechAt_ = 0;
    qsizetype speakTicks_ = 0;
    QTimer speakTimer_;
};
