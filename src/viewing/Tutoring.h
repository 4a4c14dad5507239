#pragma once
// Remote tutoring and demonstration: one student's screen live in the viewer
// TjGuangbof. The student's frames come on the frame groups (headers on
// 225.1.2.5:518, chunks on 225.1.2.3:12345) and are decoded by the frame
// decoder; while AckFrames is set each datagram is answered "收完" and each
// frame "继续" on the class channel. In tutoring the teacher's pointer and
// keys go to the student on WSockethook (225.1.2.4:999). A demonstration
// also prepares the other seats as broadcast receivers, relays each frame's
// end to them, and acknowledges only after the seed handshake.
//
// Owned by the console beside ClassroomLinks; main thread only. It owns the
// three sockets and the viewer (made once, shown and hidden) and fills the
// links' frame-end and seed hooks. Input events that arrive on WSockethook are
// applied to the console's desktop only while tutoring and only when they
// come from the tutored seat's address.
#include "SeatInput.h"
#include "protocol/SingleBoxDialogs.h"
#include "screen/FrameDecoder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <set>

class ClassroomLinks;
class Dialogs;
class InputInjector;
class StudentRoster;
class TEventSocket;
class QWidget;

namespace viewing {

class TjGuangbof;

class Tutoring : public QObject {
    Q_OBJECT
public:
    // Every reference must outlive this object.
    Tutoring(StudentRoster& roster, ClassroomLinks& links, Dialogs& dialogs, InputInjector& injector,
             QObject* parent = nullptr);
    ~Tutoring() override;

    // The list item's caption of a seat; default: the student name.
    std::function<QString(int seat)> seatCaption;
    // The screen the viewer fills; default: the primary screen.
    std::function<QRect()> screenRect;
    // The console's LocalComputerName, read and written (the seed handshake
    // lowers it for the rest of the run); default: the host name, kept here.
    std::function<QByteArray()> computerName;
    std::function<void(const QByteArray&)> storeComputerName;
    // A plain pause that blocks the loop; default sleep. Tests may replace it.
    std::function<void(int ms)> pause;
    // Said in the viewer under the seat while tutoring where the desktop
    // cannot take input for the tutoring; empty where it can.
    QString viewOnlyNote;
    // Parent of the viewer (the main window), may stay null.
    QWidget* windowParent = nullptr;

    // "遥控辅导" / "示范教学" on the main window.
    void SpeedButton2Click();
    void SpeedButton11Click();

    // The viewer (made on first use).
    TjGuangbof& viewer();
    bool viewerOpen() const;

    // ---- Viewer handlers. ----
    void FormActivate(); // the start words, on every activation
    void pointerEvent(int code, QPoint screenPos);
    void rightClickMenu(QPoint screenPos); // 516 then 517
    void FormKeyDown(int virtualKey, bool shiftHeld);
    void FormKeyUp(int virtualKey);
    void closeViewer(); // Shift+F11

    // ---- Receive path (public for tests). ----
    void WSocketsizeDataAvailable();
    void WSocketDataAvailable();
    void frameEnded();
    void seedQuery();
    void seedConfirmation(const QByteArray& name, const QByteArray& text);
    // One input-event text from a sender; applied only under the rule above.
    void inputEventFrom(const QHostAddress& sender, const QByteArray& text);

    bool AckFrames = false;
    // What the tutored seat did on the console's desktop.
    SeatInput& seatInput() { return seatInput_; }
    screen::FrameDecoder& decoder() { return decoder_; }
    TEventSocket& WSocket() { return *data_; }
    TEventSocket& WSocketsize() { return *header_; }
    TEventSocket& WSockethook() { return *hook_; }

    // Figures for tests and the benchmark.
    int framesDrawn() const { return drawn_; }
    int framesDropped() const { return dropped_; }
    int inputApplied() const { return inputApplied_; }
    int inputRefused() const { return inputRefused_; }
    // Seed confirmations that named another machine.
    int seedRefused() const { return seedRefused_; }

signals:
    void frameShown();
    void viewerClosed();

private:
    bool start(const QString& activity);
    void openListener(TEventSocket& socket, const char* port, const char* group);
    void showViewer(const QString& text);
    void sendInput(const QByteArray& text);
    void releaseHeldModifiers();
    void sendAck(const QByteArray& word, bool wait);
    bool fromCurrentSeat(const QHostAddress& sender) const;
    QByteArray lowerName() const;
    void guarded(const std::function<void()>& handler);
    void guardedNet(const std::function<void()>& handler);

    StudentRoster& roster_;
    ClassroomLinks& links_;
    Dialogs& dialogs_;
    SingleBoxDialogs netDialogs_;
    SeatInput seatInput_;
    TEventSocket* data_ = nullptr;
    TEventSocket* header_ = nullptr;
    TEventSocket* hook_ = nullptr;
    screen::FrameDecoder decoder_;
    QPointer<TjGuangbof> viewer_;
    QByteArray ownName_; // LocalComputerName when the console keeps none
    QHostAddress frameEndSender_;
    bool closing_ = false;
    std::set<int> heldModifiers_; // forwarded as down, not yet up
    int drawn_ = 0, dropped_ = 0, inputApplied_ = 0, inputRefused_ = 0, seedRefused_ = 0;
};

} // namespace viewing
