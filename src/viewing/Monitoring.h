#pragma once
// Watching one student's screen: opens the monitoring window on the selected
// seat and serves the picture transfer on that seat's link (the size reply,
// one block per request, the finished picture for the window to draw).
//
// Owned by the console beside ClassroomLinks; main thread only. It fills the
// links' monitoring hooks and keeps their MonitorReceiving flag equal to the
// transfer's, so while a picture comes in every seat-link data event is
// spent on it. A seat that goes offline mid-transfer ends the transfer (the
// other seats' replies would otherwise wait for ever).
#include "MonitorTransfer.h"
#include "screen/FrameDecoder.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>

class ClassroomLinks;
class Dialogs;
class StudentRoster;
class TEventSocket;
class QWidget;

namespace viewing {

class TPingMuf;

class Monitoring : public QObject {
    Q_OBJECT
public:
    // Every reference must outlive this object.
    Monitoring(StudentRoster& roster, ClassroomLinks& links, Dialogs& dialogs, QObject* parent = nullptr);
    ~Monitoring() override;

    // The list item's caption of a seat; default: the student name.
    std::function<QString(int seat)> seatCaption;
    // Interval of cyclic monitoring in seconds (RepeatTime); default 5.
    std::function<int()> repeatTime;
    // The screen the window fills; default: the primary screen.
    std::function<QRect()> screenRect;
    // A plain pause that blocks the loop; default sleep. Tests may replace it.
    std::function<void(int ms)> pause;
    // Clears AckFrames of the tutoring viewer: a monitored seat's frames are
    // not acknowledged. Called on every opening; may stay empty.
    std::function<void()> clearAckFrames;
    // Ends any other view that fetches pictures (the class wall) before the
    // window takes the links' picture mode; may stay empty.
    std::function<void()> beforeOpening;
    // Parent of the window (the main window), may stay null.
    QWidget* windowParent = nullptr;

    // "屏幕监看" on the main window: a window on the one selected online seat.
    void SpeedButton12Click();
    // Opens the window on one online seat (as the button does once the
    // selection has been checked).
    void openOn(int seat);
    // The open window, or null.
    TPingMuf* window() const;

    // ---- Used by the window. ----
    StudentRoster& roster() { return roster_; }
    Dialogs& dialogs() { return dialogs_; }
    QString captionOf(int seat) const;
    // Sends a word on CurrentSeat's link; false when it could not be sent.
    // wait: until it has left (the next word must not run into it).
    bool sendToCurrent(const QByteArray& message, bool wait);
    bool currentLinkConnected();
    MonitorTransfer& transfer() { return transfer_; }
    // Ends a transfer in progress (the links read replies again) and any
    // wait for a size reply.
    void stopReceiving();
    // A size reply of the current seat is awaited (a request is outstanding).
    bool awaitingReply() const { return awaitingReply_; }
    // The finished picture, decoded; null when it is not a readable picture.
    QImage takeDecodedPicture();

    // Why the last picture did not arrive or could not be shown; empty when it did.
    QString lastFault;

    // ---- Link handlers (public for tests and fuzzing). ----
    void onSizeReply(const QByteArray& argument);
    void onPictureData(TEventSocket& link);

signals:
    void pictureDone(); // a transfer ended: a picture waits, or none will come
    void windowClosed();

private:
    void syncFlag();
    void seatIconChanged(int seat);
    void askNextOrStop(bool wait);

    StudentRoster& roster_;
    ClassroomLinks& links_;
    Dialogs& dialogs_;
    MonitorTransfer transfer_;
    // Kept between pictures: its inflate buffer is reused, not faulted in anew.
    screen::FrameDecoder decoder_;
    QPointer<TPingMuf> window_;
    QElapsedTimer lastSend_;
    // Only the current seat's answer to a request of ours starts a picture:
    // a late reply of a seat left behind, or one nobody asked for, would
    // otherwise read the current seat's link as picture bytes.
    bool awaitingReply_ = false;
    // Asks again when a partial block waits (agents with other block sizes).
    QTimer stallTimer_;
    static constexpr qint64 kWordSpacingMs = 20;
};

} // namespace viewing
