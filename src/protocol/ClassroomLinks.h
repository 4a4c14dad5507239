#pragma once
// The console's student links and class channels: one TCP link per seat
// (WSocket1..WSocket100), the ClassBroadcastChannel LWSocket1 and the
// ConsoleInbox LWSocket; connecting (F5, F6, auto-login), the link events,
// the send loops and the dispatch of replies and inbox datagrams.
//
// Owned by the main window, which forwards its menu actions here and fills
// the hook members for the later features. Main thread only.
// Handlers entered from the Qt loop (socket events, the menu actions below)
// catch every error and show it through Dialogs. The send loops throw: the
// caller's handler stops there (its own guard shows the text).
// Message texts on the wire are GBK bytes (QByteArray).
#include "SingleBoxDialogs.h"
#include "TEventSocket.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>

class Dialogs;
class StudentRoster;

class ClassroomLinks : public QObject {
    Q_OBJECT
public:
    // What a send loop does around each seat's send.
    enum class SeatPause { None, Sleep1, Pump1, Pump3, Drain, DrainSleep1 };
    struct LoopOptions {
        SeatPause pause = SeatPause::None;
        std::function<void(int seat)> before; // e.g. an icon change before the send
        std::function<void(int seat)> after;  // e.g. an icon change after the send
    };
    // The selection checks of the commands, each with its own message.
    enum class SelectionRule { Any, AnyNotice, ExactlyOne, ExactlyOneOnline, TwoOnline };

    // roster and dialogs must outlive this object. iniPath is teacher.ini.
    ClassroomLinks(StudentRoster& roster, Dialogs& dialogs, QString iniPath, QObject* parent = nullptr);
    ~ClassroomLinks() override;

    // WSocket(seat+1); seat 0..99.
    TEventSocket& link(int seat) { return *links_[size_t(seat)]; }
    TEventSocket& LWSocket() { return *inbox_; }
    TEventSocket& LWSocket1() { return *classChannel_; }

    // A plain pause that blocks the loop (1..1000 ms in the console's rules).
    // Default: sleep. Tests and benchmarks may replace it.
    std::function<void(int ms)> pause;

    // ---- Menu actions (guarded). ----
    // F5: connect every Offline/Online seat with an IP entry by that address.
    void MenuItem25Click();
    // F6: every seat Offline, links closed, the re-login request broadcast.
    void MenuItem27Click();
    // The auto-login check entry: switches auto-login and writes teacher.ini.
    void MenuItem28Click();
    bool connectMenusEnabled() const { return menusEnabled_; } // MenuItem25 and MenuItem28
    bool autoLoginChecked() const { return autoLoginChecked_; }

    // Start-up with autologin "1": checks the entry and opens LWSocket1 and
    // LWSocket. Returns false when a socket failed; the entry stays checked.
    // The caller then shows discoveryFailedText().
    bool openDiscovery();
    static QString discoveryFailedText();
    // Opens LWSocket1 when it is closed, so a broadcast command can go out
    // without auto-login. Throws TeacherError when the socket cannot open.
    void openClassChannel();
    // Opens LWSocket1 and LWSocket where they are closed, leaving auto-login
    // as it is (a screen broadcast needs both). Throws when one cannot be
    // opened. Says which it opened, so the caller can close them again.
    struct OpenedChannels {
        bool classChannel = false;
        bool inbox = false;
    };
    OpenedChannels openClassChannels();

    // The close-at-exit sequence of the links and the inbox (the window has
    // already waited its 1000 ms): a deferred close of every connected link,
    // 5 ms apart, then of LWSocket.
    void closeAtExit();

    // ---- Send loops (throw on a failed send; see header). ----
    // Selected and not Offline. Returns the number of seats sent to.
    int SendToSelected(const QByteArray& message, const LoopOptions& options);
    int SendToSelected(const QByteArray& message) { return SendToSelected(message, LoopOptions()); }
    // Not Offline, selection ignored.
    int SendToOnline(const QByteArray& message, const LoopOptions& options);
    int SendToOnline(const QByteArray& message) { return SendToOnline(message, LoopOptions()); }
    // Not Offline and not selected.
    int SendToUnselected(const QByteArray& message, const LoopOptions& options);
    int SendToUnselected(const QByteArray& message) { return SendToUnselected(message, LoopOptions()); }
    // The link of one seat, with the same pause choices.
    void SendToSeat(int seat, const QByteArray& message, SeatPause pause = SeatPause::None);
    // The seat of a single-seat command: CurrentSeat when set, else the one
    // selected seat; -1 when there is none.
    int singleSeat() const;
    // Shows the rule's text and returns false when the selection does not fit.
    bool RequireSelection(SelectionRule rule);
    static QString selectionText(SelectionRule rule);
    // A datagram through the ClassBroadcastChannel (throws when it is closed).
    void broadcast(const QByteArray& message);

    // ---- State shared with the later features. ----
    // Set before closing a link to reconnect it: its closed event leaves the icon.
    bool SuppressNextOffline = false;
    QByteArray AnnouncedIp, AnnouncedName, AnnouncedMac;
    // Screen activity in progress: "屏幕广播", "示范教学", "遥控辅导", "屏幕监看" or empty.
    QString CurrentActivity;
    bool BroadcastPointer = true; // the pointer is broadcast with the screen
    bool BroadcastVoice = false;  // voice is broadcast with the screen
    bool FullFrameDue = false;    // the next frame must be a full frame
    // The monitored picture is being transferred: link data goes to onMonitorData.
    bool MonitorReceiving = false;
    int StudentFrameLength = 0;
    // The seat link whose reply is being handled; null outside a reply.
    TEventSocket* ReplyLink = nullptr;

    // ---- Hooks that later features fill (each may stay empty). ----
    std::function<void()> onFullFrameDue;                  // a seat joined a broadcast
    std::function<void(TEventSocket& link)> onMonitorData; // picture mode data event
    std::function<void(int size)> onMonitorPicture;        // "屏幕监看" + size
    // The same reply with its raw argument; when set, it takes the reply
    // instead of onMonitorPicture and judges the size itself.
    std::function<void(const QByteArray& argument)> onMonitorReply;
    std::function<void(const QList<QByteArray>& lines)> onProcessList; // "查看进程" + list (modal window)
    std::function<void(int length)> onStudentFrameLength;              // "屏幕长度" + count
    std::function<void()> onFrameEnd;                                  // inbox "单帧结束"
    std::function<void()> onSeedQuery;                                 // inbox "种子"
    std::function<void()> onBroadcastReceived;                         // inbox "广播收完"
    std::function<void()> onContinueBroadcast;                         // inbox "继续广播"
    std::function<void(const QByteArray& name, const QByteArray& text)>
        onSeedConfirmation; // "(" name ")" text

    // ---- Handlers (public so tests and fuzzing can feed bytes directly). ----
    void WSocket1SessionConnected(TEventSocket* sender, int error);
    void WSocket1SessionClosed(TEventSocket* sender, int error);
    void WSocket1DataAvailable(TEventSocket* sender, int error);
    // Every seat address is numeric, so there is never a lookup to finish.
    void WSocket1DnsLookupDone(TEventSocket*, int) {}
    void LWSocketDataAvailable(TEventSocket* sender, int error);
    // One reply read from a link / one inbox datagram; may throw.
    void handleReply(const QByteArray& message);
    void handleInboxDatagram(const QByteArray& datagram);

signals:
    void connectMenusEnabledChanged(bool enabled);
    void autoLoginCheckedChanged(bool checked);
    void studentFrameLengthChanged(int length);

private:
    // Menu actions: errors in the application's box.
    void guarded(const std::function<void()>& handler);
    // Network-fed handlers: the same, but never a box inside a box.
    void guardedNet(const std::function<void()>& handler);
    void setMenusEnabled(bool enabled);
    void setAutoLoginChecked(bool checked);
    void setUpInbox();
    void setUpClassChannel();
    void connectSeat(int seat, const QByteArray& ip); // may throw
    QString connectFailedText(int seat, const char* example) const;
    void handleLogin(const QByteArray& ip, const QByteArray& name, const QByteArray& mac);
    void rejoinBroadcast(int seat);
    int sendLoop(const QByteArray& message, const LoopOptions& options,
                 const std::function<bool(int)>& chosen);
    void afterSend(TEventSocket& socket, const QByteArray& message, SeatPause pause);

    StudentRoster& roster_;
    Dialogs& dialogs_;
    SingleBoxDialogs netDialogs_;
    QString iniPath_;
    std::array<TEventSocket*, 100> links_{};
    TEventSocket* inbox_ = nullptr;
    TEventSocket* classChannel_ = nullptr;
    bool menusEnabled_ = true;
    bool autoLoginChecked_ = false;
};
