#pragma once
// The window of the class wall: one tile per seat in a grid that fills the
// window, each with the seat's latest picture (scaled, aspect kept), its
// caption and, when the picture is not fresh, the seat's state. A double
// click on a tile asks for that seat to be watched; closing the window ends
// the wall.
#include <QWidget>

namespace viewing {

class ClassWall;

class ClassWallView : public QWidget {
    Q_OBJECT
public:
    ClassWallView(ClassWall& wall, QWidget* parent = nullptr);

    // The seat whose tile lies under a point of the window, -1 for none.
    int seatAt(QPoint point) const;
    // Where a seat's tile lies (picture and caption).
    QRect tileRect(int seat) const;
    // The part of a tile that holds the picture.
    QRect pictureRect(int seat) const;

signals:
    void tileDoubleClicked(int seat);
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int columns() const;
    ClassWall& wall_;
};

} // namespace viewing
