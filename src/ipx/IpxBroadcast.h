#pragma once
// The screen broadcast over IPX: the start with its seed-number prompt, the
// four IPX sockets (SC_IPX 22136 words, Screen_IPX 22137 chunks, Voice_IPX
// 22138 voice, RC_IPX 22139 the seed's reports), frames of 1024-byte chunks
// paced by the SeedMachine with a 10 ms frame delay, pointer reports every
// 100 ms, the voice as raw 11025 Hz 8-bit mono PCM, and the stop.
//
// Main thread, except the voice data handler (capture thread). The state a
// screen activity shares (BroadcastMode, BroadcastRunning, PacingState,
// DrawMouse, the frame-delay and full-frame timers) is the IP broadcast's;
// FullFrameDue and CurrentActivity are the links'. Every reference must
// outlive this object.
#include "IPX.h"
#include "IpxFrameTransport.h"
#include "protocol/SingleBoxDialogs.h"
#include "screen/FrameSender.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ClassroomLinks;
class Dialogs;
class QTimer;
class StudentRoster;
namespace audio {
class TWaveInPipe;
}
namespace broadcast {
class ScreenBroadcast;
}

namespace ipx {

class IpxBroadcast : public QObject {
    Q_OBJECT
public:
    // voiceCapture: IPX_WaveInDevice1, or null for no voice. Timer2: the main
    // window's, or null for an own one.
    IpxBroadcast(StudentRoster& roster, ClassroomLinks& links, Dialogs& dialogs,
                 broadcast::ScreenBroadcast& screenBroadcast, screen::ScreenGrabber& grabber,
                 audio::TWaveInPipe* voiceCapture, QTimer* Timer2 = nullptr, QObject* parent = nullptr);
    ~IpxBroadcast() override;

    // What the broadcast needs of the desktop. Each may stay empty.
    struct Desk {
        std::function<void()> hideMainWindow;
        std::function<void(const QString& hint)> setTrayHint;
        std::function<void()> enableMouseHook;
        std::function<void()> disableMouseHook;
        // The pointer report of the pointer now (position and shape).
        std::function<std::optional<QByteArray>()> pointerReport;
        // Which IPX transport runs, and why.
        std::function<void(const QString& description)> showTransport;
    } desk;
    // A plain pause that blocks the loop; default sleep.
    std::function<void(int ms)> pause;

    // The transport all four sockets open (before a start).
    void setNetwork(const IpxNetwork& network);

    void CustomItem9Click(); // "IPX广播"
    void IPX1Click();        // "停止IPX屏幕广播", and the tray icon's stop
    // The screen cannot be read any more: the stop, its box saying why.
    void screenLost(const QString& why);
    void Timer2Timer();
    void jiantimerTimer();
    // A pointer report of the mouse hook, sent on SC_IPX while running.
    void sendPointerReport(const QByteArray& report);
    void RC_IPXReceiveData(IPX* sender, const char* buffer, int length, const IpxAddress& from,
                           int fromLength);
    // Capture thread: the chunk in pieces of 1024 bytes on Voice_IPX.
    void IPX_WaveInDevice1DataAvailable(const std::uint8_t* data, std::size_t size);

    bool running() const;
    IPX& SC_IPX() { return *sc_; }
    IPX& Screen_IPX() { return *screen_; }
    IPX& Voice_IPX() { return *voice_; }
    IPX& RC_IPX() { return *rc_; }
    QTimer& Timer2() { return *timer2_; }
    screen::FrameSender& sender() { return sender_; }
    // Reports not taken: from another node than the seed's, or none was due.
    int reportsIgnored() const { return reportsIgnored_; }
    std::uint64_t voiceSendFailures() const { return voiceSendFailures_; }
    // Without a report for this long the frame in flight is given up and a
    // full frame follows; the wait doubles up to the maximum while the seed
    // stays silent (a lost datagram would otherwise stall the broadcast).
    void setPaceTimeout(int firstMs, int maxMs);
    int paceRestarts() const { return paceRestarts_; }
    // How long the next report is awaited.
    int paceWaitMs() const { return paceNextMs_; }

    static constexpr int kChunkSize = 1024;
    static constexpr int kFrameDelayMs = 10;
    static constexpr std::size_t kVoicePiece = 1024;

signals:
    void started();
    void stopped();

private:
    void start();
    void stopProcedure(const QString& box = {});
    void ChunkReceived(const IpxAddress& from);
    void FrameReported(const IpxAddress& from);
    bool fromSeed(const IpxAddress& from, bool answersChunk);
    void sendWord(const QByteArray& word, const QByteArray& argument = {});
    void reportTaken();
    void paceTimedOut();
    void guarded(const std::function<void()>& handler);
    void guardedNet(const std::function<void()>& handler);

    StudentRoster& roster_;
    ClassroomLinks& links_;
    Dialogs& dialogs_;
    SingleBoxDialogs netDialogs_;
    broadcast::ScreenBroadcast& b_;
    audio::TWaveInPipe* voiceCapture_;
    IPX* sc_;
    IPX* screen_;
    IPX* voice_;
    IPX* rc_;
    IpxFrameTransport transport_;
    screen::ScreenGrabber& grabber_;
    screen::FrameSender sender_;
    QTimer* timer2_;
    int seedSeat_ = -1;
    std::optional<std::array<std::uint8_t, 6>> seedNode_; // this broadcast's, once known
    bool seedNodeIsMac_ = false;
    bool awaitingChunkReport_ = false;
    bool awaitingFrameReport_ = false;
    int reportsIgnored_ = 0;
    QTimer* paceWatch_ = nullptr;
    int paceFirstMs_ = 1000;
    int paceMaxMs_ = 8000;
    int paceNextMs_ = 1000;
    int paceRestarts_ = 0;
    std::unique_ptr<std::vector<std::uint8_t>> VoiceStream_;
    std::atomic<std::uint64_t> voiceSendFailures_{0};
};

} // namespace ipx
