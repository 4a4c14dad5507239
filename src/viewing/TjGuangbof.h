#pragma once
// The viewer of one student's screen ("接收学生屏幕信息"): a full-screen
// picture drawn unscaled, a movable label naming the seat, and an empty
// context menu. Made once and shown and hidden for every tutoring or
// demonstration; its events go to Tutoring, which owns it.
#include <QImage>
#include <QWidget>

class QLabel;
class QMouseEvent;

namespace viewing {

class Tutoring;

class TjGuangbof : public QWidget {
    Q_OBJECT
public:
    TjGuangbof(Tutoring& tutoring, QWidget* parent = nullptr);

    // Covers area (the screen) and sizes the picture to it, black.
    void place(const QRect& area);
    void setSeatLabel(const QString& text);
    // A second line under the label (who paces a demonstration); empty hides it.
    void setSeedNote(const QString& text);
    void blank();

    QImage& picture() { return picture_; }
    QLabel* label() const { return label_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;        // Image1MouseDown
    void mouseMoveEvent(QMouseEvent* event) override;         // Image1MouseMove
    void mouseReleaseEvent(QMouseEvent* event) override;      // Image1MouseUp
    void contextMenuEvent(QContextMenuEvent* event) override; // PopupMenu1Popup
    void keyPressEvent(QKeyEvent* event) override;            // FormKeyDown
    void keyReleaseEvent(QKeyEvent* event) override;          // FormKeyUp
    void closeEvent(QCloseEvent* event) override;             // FormClose

private:
    void labelToRightEdge();
    bool echoOfButton(QMouseEvent* e, bool down);

    Tutoring& t_;
    QImage picture_;
    QLabel* label_;
    QString seatText_;
};

} // namespace viewing
