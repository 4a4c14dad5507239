#pragma once
// The icon view of the seats (ListView1): multi-select, free placement, the
// items dragged inside it. Its model is the StudentRoster itself and its
// selection model the roster's, so selection made here is what send loops see.
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <array>

class StudentRoster;

class SeatIconDelegate : public QStyledItemDelegate {
public:
    explicit SeatIconDelegate(QObject* parent);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Draws the icons anew for the screen's pixel density, so they stay sharp.
    void setDevicePixelRatio(qreal ratio);
    qreal devicePixelRatio() const { return ratio_; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::array<QPixmap, 7> icons_;
    qreal ratio_ = 0;
};

class SeatListView : public QListView {
    Q_OBJECT
public:
    explicit SeatListView(StudentRoster& roster, QWidget* parent = nullptr);
    // Puts the item of seat at pos (view coordinates, unscrolled).
    void placeItem(int seat, QPoint pos);
    // Places seat k at places[k] and fits the scrollable area to the icons.
    void placeItems(const QList<QPoint>& places);
    void setDevicePixelRatio(qreal ratio);
    // Where the item of seat is now (view coordinates, unscrolled).
    QPoint itemPosition(int seat) const;
    void doItemsLayout() override;

private:
    // Qt only ever grows the area when items move; shrink it to the icons.
    void fitContents();

signals:
    void itemDoubleClicked();

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    StudentRoster& roster_;
};
