#pragma once
// The tutored or demonstrating side of one simulated agent. Told "遥控辅导"
// or "示范教学" it streams frames of a picture that changes fully from frame
// to frame, as full frames: the header on 225.1.2.5:518, the chunks on
// 225.1.2.3:12345, each chunk after the console's "收完" for the last, then
// "单帧结束" to the ConsoleInbox and the next frame after "继续". Without an
// answer for stallMs it goes on unpaced, as a demonstrator without a seed
// does. While tutored it records every input text on 225.1.2.4:999. As a
// demonstrator it asks "种子" and confirms the name the console gives (or
// another name, on order). Main thread only.
#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

class QUdpSocket;

class SimTutor : public QObject {
    Q_OBJECT
public:
    // toInbox sends one datagram to the ConsoleInbox.
    SimTutor(QHostAddress ip, std::function<bool(const QByteArray&)> toInbox, QObject* parent = nullptr);

    void start(bool demonstration);
    void stop();
    void onAck();                              // "收完"
    void onContinue();                         // "继续"
    void onClientSeed(const QByteArray& name); // "客户种子" + name

    bool streaming() const { return sender_ != nullptr; }
    // Settings (on order of the test).
    QSize size{640, 480};
    int chunkSize = 4096;
    int frameLimit = 0;  // frames to send, 0 without end
    int lengthError = 0; // added to the size every header announces
    QByteArray seedName; // non-empty: the confirmation names this machine
    int stallMs = 2000;

    // What happened.
    int framesSent = 0;
    int acks = 0;
    int continues = 0;
    int stalls = 0;
    QByteArray seedHeard; // the name of the last "客户种子"
    QImage lastPicture;   // the picture of the last frame sent
    QList<QByteArray> inputs;

private:
    void nextFrame();
    void sendChunk();
    void afterLastChunk();
    void stalled();
    void drainInputs();
    QImage pictureOf(int frame) const;

    QHostAddress ip_;
    std::function<bool(const QByteArray&)> toInbox_;
    QUdpSocket* sender_ = nullptr;
    QUdpSocket* inputEar_ = nullptr;
    QTimer stall_;
    bool demonstration_ = false;
    QByteArray frame_;
    qsizetype offset_ = 0;
    enum class Wait { Nothing, Ack, Continue } wait_ = Wait::Nothing;
};
