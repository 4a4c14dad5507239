#pragma once
// The lab's seats: identity, student name, memo, icon and selection per seat.
// It is the item model of the main window's icon view (item k = seat k) and
// owns the selection model, so protocol code can walk "selected and online"
// seats without any widget. Main thread only.
//
// Text fields are GBK bytes as stored in teacher.ini and sent on the wire.
// Entries exist for all MaxSeats seats (fast setup numbers all of them); only
// seats 0..seatCount()-1 are items and are visited by loops.
#include "SeatIcon.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QItemSelectionModel>
#include <array>
#include <functional>

struct SeatInfo {
    QByteArray computer; // computer name
    QByteArray ip;       // dotted IPv4 text, empty when unknown
    QByteArray student;  // student name, the icon caption
    QByteArray memo;
    QByteArray mac;
};

class StudentRoster : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int MaxSeats = 100;
    // Item data role holding the SeatIcon as int (Qt::DecorationRole is left to views).
    static constexpr int IconRole = Qt::UserRole + 1;

    explicit StudentRoster(QObject* parent = nullptr);

    // Replaces the roster: count seats (clamped to 0..MaxSeats) with the given
    // entries; every seat Offline and unselected.
    void reset(int count, const std::array<SeatInfo, MaxSeats>& seats);

    int seatCount() const { return count_; }
    const SeatInfo& info(int seat) const { return seats_[size_t(seat)]; }
    SeatInfo& info(int seat) { return seats_[size_t(seat)]; }
    // Changes the caption and stored student name (roll call, information dialog).
    void setStudentName(int seat, const QByteArray& name);

    SeatIcon icon(int seat) const { return icons_[size_t(seat)]; }
    void setIcon(int seat, SeatIcon icon);
    bool isOnline(int seat) const { return icon(seat) != SeatIcon::Offline; }
    // Seats whose icon is not Offline.
    int loggedInCount() const;
    // Counts the logged-in seats now and reports the count even if it did
    // not change (the links ask for this after every connect and close).
    void recount() { emit loggedInCountChanged(loggedInCount()); }

    QItemSelectionModel* selection() { return &selection_; }
    bool isSelected(int seat) const;
    void setSelected(int seat, bool selected);
    void selectAll();
    void clearSelection();
    int selectionCount() const;
    bool isSelectedOnline(int seat) const { return isOnline(seat) && isSelected(seat); }

    // The seat of a single-seat operation, -1 when none.
    int currentSeat = -1;

    // First seat whose non-empty IP equals ip, both trimmed, case-sensitive;
    // -1 when none. Calls ipLookupPause before examining each non-empty entry.
    int seatOfIp(const QByteArray& ip) const;
    // First seat whose upper-cased computer name equals name exactly (name is
    // expected upper-cased by the caller); trimSeatNames also trims the seat's
    // name first. -1 when none.
    int seatOfComputerName(const QByteArray& name, bool trimSeatNames) const;
    // Pause per examined IP entry: 1 ms by default. Tests may replace it.
    std::function<void()> ipLookupPause;

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void iconChanged(int seat);
    // After an icon change that changes the count, a reset of a roster that
    // had seats logged in, and every recount().
    void loggedInCountChanged(int count);

private:
    int count_ = 0;
    std::array<SeatInfo, MaxSeats> seats_{};
    std::array<SeatIcon, MaxSeats> icons_{};
    QItemSelectionModel selection_;
};
