#pragma once
// The screen broadcast to the class, paced by one student machine (the
// SeedMachine): the two IP modes, the start sequence, the pacing by the
// seed's reports, the frame delay and full frames, slide mode, the stop
// procedures and the recovery command.
//
// Owned by the console beside ClassroomLinks; main thread only. It owns the
// three frame senders (WSocket, WSocketsize, WSockethook) and the frame
// sender; the timers are the main window's when given, else its own. The
// seats' shared screen state (CurrentActivity, FullFrameDue and the options a
// late joiner is told) stays on ClassroomLinks, which reads it on a connect.
// Entry points entered from the Qt loop guard themselves: menu actions show
// errors in the application's box, network-fed ones never stack a box.
#include "BroadcastSettings.h"
#include "SocketFrameTransport.h"
#include "protocol/SingleBoxDialogs.h"
#include "screen/FrameSender.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>

class ClassroomLinks;
class Dialogs;
class QTimer;
class StudentRoster;
class TEventSocket;

namespace broadcast {

class ScreenBroadcast;

// What the broadcast needs of the desktop and the main window. Each may stay
// empty (nothing happens; the settings window: the start is abandoned).
struct BroadcastDesk {
    std::function<void()> selectAll; // select every seat, as the menu entry does
    std::function<void()> hideMainWindow;
    std::function<void()> showMainWindow;
    std::function<void(const QString& hint)> setTrayHint;
    std::function<void()> enableMouseHook; // pointer reports to the main window
    std::function<void()> disableMouseHook;
    std::function<bool()> registerSlideKey; // F11 as the "kvtrush" hot key
    std::function<void()> unregisterSlideKey;
    std::function<bool()> waveOutputReadable; // the volume of wave output 0 can be read
    std::function<void()> startVoice;         // the voice that goes with the broadcast
    std::function<void()> stopVoice;
    std::function<void()> stopIpxBroadcast;                // the IPX stop procedure, for the tray icon
    std::function<void(const QString& why)> ipxScreenLost; // the IPX broadcast's lost screen
    // Shows the settings window modally for the mode text; returns when it closes.
    std::function<void(ScreenBroadcast& broadcast, const QString& modeText)> runSettingsWindow;
};

// The main window's timers, or null for the broadcast's own.
struct BroadcastTimers {
    QTimer* Timer1 = nullptr;
    QTimer* jiantimer = nullptr;
    QTimer* QScreenTimer = nullptr;
};

class ScreenBroadcast : public QObject {
    Q_OBJECT
public:
    enum Mode { NormalBroadcast = 0, ClassBroadcast = 1, IpxBroadcast = 2 };

    // Every reference must outlive this object.
    ScreenBroadcast(StudentRoster& roster, ClassroomLinks& links, Dialogs& dialogs, QString iniPath,
                    screen::ScreenGrabber& grabber, BroadcastTimers timers = {}, QObject* parent = nullptr);
    ~ScreenBroadcast() override;

    BroadcastDesk desk;
    // A plain pause that blocks the loop; default sleep. Tests may replace it.
    std::function<void(int ms)> pause;

    // ---- Menu actions. ----
    void CustomItem7Click(); // "普通广播"
    void CustomItem8Click(); // "全体广播"
    void N37Click();         // "停止IP屏幕广播"
    void TrayIcon1Click();   // the tray icon: ends whatever broadcast runs
    void MenuItem37Click();  // "广播中途失败恢复(&R)"

    // "开始广播" of the settings window: takes its choices and arms the start.
    void startPressed(const BroadcastSettings& settings, bool fullFrameEvery5s);
    // Main window's Timer1: the start sequence.
    void Timer1Timer();

    // ---- Pacing (the inbox hooks queue these; only the SeedMachine's count). ----
    void ChunkReceived(); // "广播收完"...
    void FrameReported(); // "继续广播"
    void jiantimerTimer();
    void QScreenTimerTimer();
    void slideKeyPressed(); // F11 in slide mode
    // A pointer report built by the main window, sent on WSockethook.
    void sendPointerReport(const QByteArray& report);

    // ---- State. ----
    int BroadcastMode = NormalBroadcast;
    bool BroadcastRunning = false;
    int SeedSeat = -1;
    QByteArray StartOptions;            // "开始屏幕" + option words, GBK
    QByteArray PacingState = "sending"; // "sending", "stoping", "stop"
    bool SlideMode = false;
    bool DrawMouse = true;
    bool Sendvoice = false;
    int ChunkSize = 1024;

    // Between the seed word and the start word to the same seat. A 1 ms gap let a
    // busy agent read both in one go and act on the first only.
    static constexpr int kSeedWordGapMs = 20;

    // Without a report for this long the frame in flight is given up and the
    // broadcast starts again with a full frame; the wait doubles up to the
    // maximum while the seed stays silent.
    static constexpr int kPaceTimeoutMs = 1000;
    static constexpr int kPaceTimeoutMaxMs = 8000;
    void setPaceTimeout(int firstMs, int maxMs);
    int paceRestarts() const { return paceRestarts_; }
    // Reports that were not taken: from another host, or none was due.
    int reportsIgnored() const { return reportsIgnored_; }

    TEventSocket& WSocket() { return *data_; }
    TEventSocket& WSocketsize() { return *header_; }
    TEventSocket& WSockethook() { return *hook_; }
    QTimer& Timer1() { return *timer1_; }
    QTimer& jiantimer() { return *jiantimer_; }
    QTimer& QScreenTimer() { return *qScreenTimer_; }
    screen::FrameSender& sender() { return sender_; }
    SocketFrameTransport& transport() { return transport_; }

    static QString runningHint();
    static QString idleHint();

signals:
    // The start sequence ran (the first frame is out) / a stop procedure ended.
    void started();
    void stopped();

private:
    void prepare(int mode);
    void afterSettings();
    void abandonStart();
    void startSequence();
    void stopProcedure(const QString& box = {});
    void screenLost(const QString& why);
    void openSender(TEventSocket& socket, const char* group, const char* port, int blockSize);
    void openClassChannels();
    void closeOwnedClassChannels();
    void closeSenders();
    void queueReport(void (ScreenBroadcast::*report)());
    bool fromSeed() const;
    void armPaceWatch();
    void reportTaken();
    void paceTimedOut();
    void takeFullFrame();
    QByteArray startCommand() const;
    void guarded(const std::function<void()>& handler);
    void guardedNet(const std::function<void()>& handler);

    StudentRoster& roster_;
    ClassroomLinks& links_;
    Dialogs& dialogs_;
    SingleBoxDialogs netDialogs_;
    QString iniPath_;
    TEventSocket* data_ = nullptr;
    TEventSocket* header_ = nullptr;
    TEventSocket* hook_ = nullptr;
    SocketFrameTransport transport_;
    screen::FrameSender sender_;
    screen::ScreenGrabber& grabber_;
    QTimer* timer1_ = nullptr;
    QTimer* jiantimer_ = nullptr;
    QTimer* qScreenTimer_ = nullptr;
    QTimer* paceWatch_ = nullptr;
    int paceFirstMs_ = kPaceTimeoutMs;
    int paceMaxMs_ = kPaceTimeoutMaxMs;
    int paceNextMs_ = kPaceTimeoutMs;
    int paceRestarts_ = 0;
    int reportsIgnored_ = 0;
    bool awaitingChunkReport_ = false;
    bool awaitingFrameReport_ = false;
    QHostAddress reportSender_; // of the report being handled; null: unknown
    bool openedInbox_ = false;
    bool openedClassChannel_ = false;
};

} // namespace broadcast
