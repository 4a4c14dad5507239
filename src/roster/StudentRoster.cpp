/*
 * Keeps per-seat identity, icons and selection behind a list model. reset replaces everything
 * inside a model reset. Setters store changes for every seat but emit item signals only for seats
 * below count_. The logged-in count is found by scanning icons, and selection goes through the
 * owned QItemSelectionModel via index(seat). Lookups by IP or computer name scan the items in
 * order and return the first match.
 */
#include "StudentRoster.h"

#include "base/Gbk.h"

#include <QThread>

StudentRoster::StudentRoster(QObject* parent)
    : QAbstractListModel(parent), ipLookupPause([] { QThread::msleep(1); }), selection_(this) {
    icons_.fill(SeatIcon::Offline);
}

void StudentRoster::reset(int count, const std::array<SeatInfo, MaxSeats>& seats) {
    // Measured before the reset, against the old icons, so resetting a roster with nobody online
    // emits nothing.
    const bool countChanges = loggedInCount() != 0;
    beginResetModel();
    count_ = std::clamp(count, 0, MaxSeats);
    seats_ = seats;
    icons_.fill(SeatIcon::Offline);
    endResetModel();
    selection_.clear();
    // Only a real change: the count caption keeps its start text until a link event.
    if (countChanges) emit loggedInCountChanged(0);
}

void StudentRoster::setStudentName(int seat, const QByteArray& name) {
    seats_[size_t(seat)].student = name;
    // Seats past count_ still store the name but are not items, so no signal is sent for them.
    if (seat < count_) emit dataChanged(index(seat), index(seat), {Qt::DisplayRole});
}

void StudentRoster::setIcon(int seat, SeatIcon icon) {
    if (icons_[size_t(seat)] == icon) return;
    // Only a move into or out of Offline changes the count; Online to Locked, for example, keeps
    // it.
    const bool countChanges = (icons_[size_t(seat)] == SeatIcon::Offline) != (icon == SeatIcon::Offline);
    icons_[size_t(seat)] = icon;
    if (seat < count_) {
        emit dataChanged(index(seat), index(seat), {IconRole, Qt::DecorationRole});
        emit iconChanged(seat);
    }
    if (countChanges) emit loggedInCountChanged(loggedInCount());
}

int StudentRoster::loggedInCount() const {
    int n = 0;
    for (int k = 0; k < count_; ++k)
        n += isOnline(k) ? 1 : 0;
    return n;
}

bool StudentRoster::isSelected(int seat) const {
    return selection_.isSelected(index(seat));
}

void StudentRoster::setSelected(int seat, bool selected) {
    selection_.select(index(seat), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void StudentRoster::selectAll() {
    // Guarded because index(count_ - 1) would be index(-1), which is invalid, on an empty roster.
    if (count_ > 0)
        selection_.select(QItemSelection(index(0), index(count_ - 1)), QItemSelectionModel::Select);
}

void StudentRoster::clearSelection() {
    selection_.clearSelection();
}

int StudentRoster::selectionCount() const {
    // Counts selected indexes; with a single column this equals the number of selected seats.
    return int(selection_.selectedIndexes().size());
}

int StudentRoster::seatOfIp(const QByteArray& ip) const {
    const QByteArray wanted = gbk::trim(ip);
    for (int k = 0; k < count_; ++k) {
        // Empty IPs are skipped before the pause, so only real entries cost a pause.
        if (seats_[size_t(k)].ip.isEmpty()) continue;
        if (ipLookupPause) ipLookupPause();
        if (gbk::trim(seats_[size_t(k)].ip) == wanted) return k;
    }
    return -1;
}

int StudentRoster::seatOfComputerName(const QByteArray& name, bool trimSeatNames) const {
    for (int k = 0; k < count_; ++k) {
        const QByteArray& own = seats_[size_t(k)].computer;
        // Only the seat's name is upper-cased; the name argument is compared exactly as given.
        if (gbk::upper(trimSeatNames ? gbk::trim(own) : own) == name) return k;
    }
    return -1;
}

int StudentRoster::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

QVariant StudentRoster::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count_) return {};
    const int k = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return gbk::toUnicode(seats_[size_t(k)].student);
    case IconRole:
        // Views map this int to an image of the icon list; DecorationRole is not answered here.
        return int(icons_[size_t(k)]);
    default:
        return {};
    }
}

Qt::ItemFlags StudentRoster::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}
