#pragma once
// The online cinema window: opens a film, shares its folder, tells the
// selected students the film's UNC path and drives their players with short
// commands while the embedded player plays the same file. Created for each
// "硬盘文件"; shown modally. Main thread only.
#include <QByteArray>
#include <QDialog>
#include <memory>
#include <optional>

class CinemaShare;
class MediaPlayer;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;
struct ToolContext;

class TTmovieF : public QDialog {
    Q_OBJECT
public:
    TTmovieF(ToolContext& context, CinemaShare& share, std::unique_ptr<MediaPlayer> player,
             QWidget* parent = nullptr);
    ~TTmovieF() override;

    static QString openFilter();
    // The play count field as a number: leading blanks accepted, anything
    // else not a number refused; 0 counts as 1.
    static std::optional<int> playCount(const QString& text);
    // Why the students could not open a film of this file name through the
    // share (a character their file system forbids); empty when they can.
    static QString filmNameProblem(const QString& fileName);

    void Button1Click(); // 打开(&O)
    void Button2Click(); // 播放(&B)
    void Button3Click(); // 暂停(&P)
    void Button4Click(); // 继续(&C)
    void Button5Click(); // 停止(&S)
    void Button6Click(); // 全屏(&F)
    void Button7Click(); // 退出(&C)
    void TrackBar1MouseDown();
    void TrackBar1MouseUp();
    void Timer1Timer(); // position, 500 ms
    void Timer2Timer(); // length, 1000 ms

    MediaPlayer& player() { return *player_; }

    QWidget* Panel1 = nullptr;
    QWidget* MediaPlayer1 = nullptr; // the player's picture inside Panel1
    QLineEdit* MaskEdit1 = nullptr;  // play count
    QSlider* TrackBar1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void sendToSelected(const QByteArray& word, const QByteArray& argument = {});
    void setPlayingButtons(bool on);

    ToolContext& context_;
    CinemaShare& share_;
    std::unique_ptr<MediaPlayer> player_;
};
