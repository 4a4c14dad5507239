#pragma once
// The class wall: every online seat's latest picture as a small tile,
// refreshed in turn over the monitoring transfer the agents already speak
// ("屏幕监看", one "开始监看" per block). Picture mode takes over every seat
// link's data, so one seat is fetched at a time; each seat gets a bounded
// time, and a seat that is offline, refuses a size, sends no readable
// picture, leaves or does not answer gets a tile state and the wall moves on.
//
// Owned by the console beside Monitoring; main thread only. While the wall
// is open it holds the links' monitoring hooks (the ones it found are put
// back when it closes); leaving it ends picture mode: no seat's replies stay
// diverted, and the seat being fetched is told "结束监看" when its link is up.
#include "MonitorTransfer.h"
#include "screen/FrameDecoder.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class ClassroomLinks;
class StudentRoster;
class TEventSocket;
class QWidget;

namespace viewing {

class ClassWallView;

class ClassWall : public QObject {
    Q_OBJECT
public:
    enum class TileState {
        Waiting,    // not fetched yet
        Fetching,   // asked, the picture is coming
        Shown,      // the latest picture is on the tile
        Offline,    // not logged in
        NoAnswer,   // no whole picture within the time of a seat
        BadSize,    // the size reply was refused
        BadPicture, // the bytes were no readable picture
        Lost,       // the seat left during the transfer, or the request could not be sent
    };
    struct Tile {
        QImage picture; // scaled to tileSize; kept from the last good fetch
        QSize screenSize;
        TileState state = TileState::Waiting;
    };

    // Every reference must outlive this object.
    ClassWall(StudentRoster& roster, ClassroomLinks& links, QObject* parent = nullptr);
    ~ClassWall() override;

    // The list item's caption of a seat; default: the student name.
    std::function<QString(int seat)> seatCaption;
    // Before the wall takes picture mode (the monitoring window closes); may stay empty.
    std::function<void()> beforeOpening;
    QSize tileSize{256, 192};
    int seatTimeoutMs = 3000; // the longest one seat may take
    int roundPauseMs = 500;   // after each round, before the next
    QWidget* windowParent = nullptr;

    // Shows the wall and starts fetching from seat 0; again: brings it up.
    void open();
    // Ends picture mode cleanly and closes the view.
    void close();
    bool isOpen() const { return running_; }
    ClassWallView* view() const;

    int seatCount() const;
    const Tile& tile(int seat) const;
    QString captionOf(int seat) const;
    static QString stateText(TileState state);
    // The seat being fetched, -1 between seats or when closed.
    int fetchingSeat() const { return seat_; }
    int roundsDone() const { return rounds_; }
    // How a picture is made into a tile (kept aspect, smooth).
    static QImage scaledForTile(const QImage& picture, QSize tileSize);

    // ---- Link handlers (public for tests). ----
    void onSizeReply(const QByteArray& argument);
    void onPictureData();

signals:
    void tileChanged(int seat);
    void roundDone(int rounds);
    // A tile was double-clicked: watch that seat. The wall has closed unless
    // the seat is offline.
    void seatChosen(int seat);

private:
    void fetchNext();
    void finish(TileState state, const QImage& picture = {});
    void endTransfer(bool tellSeat);
    void seatIconChanged(int seat);
    void chooseSeat(int seat);
    bool sendToSeat(const QByteArray& message, bool wait);

    StudentRoster& roster_;
    ClassroomLinks& links_;
    MonitorTransfer transfer_;
    screen::FrameDecoder decoder_; // reused: its inflate buffer stays
    std::vector<Tile> tiles_;
    QPointer<ClassWallView> view_;
    QTimer deadline_, nextTimer_;
    QTimer stall_; // asks again when a partial block waits (other block sizes)
    QElapsedTimer lastSend_;
    bool running_ = false;
    bool awaitingSize_ = false;
    int seat_ = -1;
    int lastSeat_ = -1;
    int rounds_ = 0;
    std::function<void(TEventSocket&)> savedData_;
    std::function<void(const QByteArray&)> savedReply_;
};

} // namespace viewing
