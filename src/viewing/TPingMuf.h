#pragma once
// The full-screen monitoring window: the watched seat's picture, a movable
// label naming the seat, and the context menu with its short-cuts (F1 next
// picture, F2/F3 next/previous seat, F4/F5 continuous monitoring on/off,
// cyclic monitoring of all seats, save, close). Deletes itself on close.
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;

namespace viewing {

class Monitoring;

class TPingMuf : public QWidget {
    Q_OBJECT
public:
    TPingMuf(Monitoring& monitoring, const QRect& area, QWidget* parent = nullptr);
    ~TPingMuf() override;

    void FormShow();
    void setSeatLabel(const QString& caption);

    // Menu handlers.
    void N5Click();  // F1 one picture
    void N8Click();  // F2 next seat
    void P1Click();  // F3 previous seat
    void N10Click(); // cycle through all seats
    void D1Click();  // stop cycling
    void N7Click();  // save the picture
    void N1Click();  // F4 continuous
    void S1Click();  // F5 stop continuous
    void N3Click();  // close
    void Timer1Timer();
    void Timer2Timer();
    void Timer4Timer();

    const QImage& picture() const { return picture_; }
    QAction* item(const char* name) const;
    QLabel* label() const { return label_; }
    QMenu* menu() const { return menu_; }
    QTimer& Timer1() { return timer1_; }
    QTimer& Timer2() { return timer2_; }
    QTimer& Timer4() { return timer4_; }
    int picturesShown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void step(int delta);
    void enable(std::initializer_list<const char*> names, bool on);
    void labelToRightEdge();
    void pictureDone();

    Monitoring& m_;
    QImage picture_;
    QLabel* label_;
    QMenu* menu_;
    QTimer timer1_, timer2_, timer4_;
    int shown_ = 0;
};

} // namespace viewing
