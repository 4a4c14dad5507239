/*
 * Shows the roster as free-placed icons. SeatIconDelegate supplies one cached pixmap per SeatIcon,
 * chosen through the roster's IconRole. The view shares its model and selection model with the
 * roster. It keeps item positions across Qt relayouts and converts between scrolled and unscrolled
 * coordinates, so arrangeSeats positions and dragged places survive skin changes and scrolling.
 */
#include "SeatListView.h"

#include "SeatIconImages.h"
#include "roster/StudentRoster.h"

#include <QDragMoveEvent>
#include <QScrollBar>

SeatIconDelegate::SeatIconDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    // ratio_ starts at 0, so this call gets past the "unchanged" check and fills icons_.
    setDevicePixelRatio(1);
}

void SeatIconDelegate::setDevicePixelRatio(qreal ratio) {
    // Zero or negative ratios, and the current one, cause no redraw.
    if (ratio <= 0 || ratio == ratio_) return;
    ratio_ = ratio;
    for (int i = 0; i < SeatIconCount; ++i)
        icons_[size_t(i)] = QPixmap::fromImage(seatIconImage(SeatIcon(i), ratio));
}

void SeatIconDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const int icon = index.data(StudentRoster::IconRole).toInt();
    // Role values outside the icon range draw no picture, but they still get the centred, wrapped
    // text layout.
    if (icon >= 0 && icon < SeatIconCount) {
        option->icon = QIcon(icons_[size_t(icon)]);
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(32, 32);
    }
    option->decorationAlignment = Qt::AlignHCenter | Qt::AlignTop;
    option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    option->features |= QStyleOptionViewItem::WrapText;
}

QSize SeatIconDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Every item claims 60 x 50, however long its text.
    return {60, 50};
}

SeatListView::SeatListView(StudentRoster& roster, QWidget* parent) : QListView(parent), roster_(roster) {
    setObjectName(QStringLiteral("ListView1"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Free);
    setResizeMode(QListView::Fixed);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIconSize(QSize(32, 32));
    setWordWrap(true);
    setSpacing(0);
    setDragEnabled(true);
    setItemDelegate(new SeatIconDelegate(this));
    setModel(&roster_);
    // The view must use the roster's selection: send loops read it there.
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(roster_.selection());
    if (own && own != roster_.selection()) own->deleteLater();
}

void SeatListView::placeItem(int seat, QPoint pos) {
    // Qt's positions are relative to the current scroll, so the offsets are subtracted. When
    // scrolled down 100, seat position (10, 70) is passed as (10, -30). itemPosition adds them
    // back.
    setPositionForIndex(pos - QPoint(horizontalOffset(), verticalOffset()), roster_.index(seat));
}

void SeatListView::placeItems(const QList<QPoint>& places) {
    for (int k = 0; k < places.size(); ++k)
        placeItem(k, places[k]);
    fitContents();
}

void SeatListView::fitContents() {
    QRect all;
    for (int row = 0; row < roster_.rowCount(); ++row)
        all |= rectForIndex(roster_.index(row));
    // With no rows the union is null and its right() is -1, so the area becomes 0 x 0.
    resizeContents(std::max(all.right() + 1, 0), std::max(all.bottom() + 1, 0));
    // Refreshes the scroll bars for the new content size.
    updateGeometries();
}

void SeatListView::setDevicePixelRatio(qreal ratio) {
    auto* delegate = static_cast<SeatIconDelegate*>(itemDelegate());
    // A repaint happens only when the ratio changes. A non-positive ratio reaches the delegate,
    // which ignores it.
    if (delegate->devicePixelRatio() == ratio) return;
    delegate->setDevicePixelRatio(ratio);
    viewport()->update();
}

QPoint SeatListView::itemPosition(int seat) const {
    return visualRect(roster_.index(seat)).topLeft() + QPoint(horizontalOffset(), verticalOffset());
}

// Qt lays every item out afresh when the font or style changes (a new skin
// does); the seats keep the places the arrangement or a drag gave them.
void SeatListView::doItemsLayout() {
    QList<QPair<QModelIndex, QPoint>> places;
    for (int row = 0; row < roster_.rowCount(); ++row) {
        const QModelIndex index = roster_.index(row);
        const QRect rect = rectForIndex(index);
        // Items without a layout yet have no valid rect, so they are left where Qt puts them.
        if (rect.isValid()) places.append({index, rect.topLeft()});
    }
    QListView::doItemsLayout();
    for (const auto& [index, pos] : std::as_const(places))
        setPositionForIndex(pos, index);
    if (!places.isEmpty()) fitContents();
}

// Drags are accepted only from a list view: items move inside the view.
void SeatListView::dragEnterEvent(QDragEnterEvent* e) {
    // A drag whose source is not a list view, such as one from another program with no source
    // widget, is ignored.
    if (!qobject_cast<QListView*>(e->source())) {
        e->ignore();
        return;
    }
    QListView::dragEnterEvent(e);
}

void SeatListView::dragMoveEvent(QDragMoveEvent* e) {
    if (!qobject_cast<QListView*>(e->source())) {
        e->ignore();
        return;
    }
    QListView::dragMoveEvent(e);
}

void SeatListView::mouseDoubleClickEvent(QMouseEvent* e) {
    QListView::mouseDoubleClickEvent(e);
    // Emitted after Qt's own handling, whether or not the double click hit an item.
    emit itemDoubleClicked();
}
