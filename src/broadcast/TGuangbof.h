#pragma once
// The broadcast settings window: reads the settings from teacher.ini, saves
// them, and on "开始广播" hands them to the broadcast, checks the network for
// geSpeed seconds (a progress bar) and closes itself. Modal, made anew for
// each broadcast; main thread only.
#include "BroadcastSettings.h"

#include <QDialog>

class Dialogs;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

namespace broadcast {

class ScreenBroadcast;

class TGuangbof : public QDialog {
    Q_OBJECT
public:
    // broadcast, dialogs must outlive the window. modeText: "普通广播" or "全体广播".
    TGuangbof(ScreenBroadcast& broadcast, Dialogs& dialogs, QString iniPath, const QString& modeText,
              QWidget* parent = nullptr);

    void FormActivate();
    void BitBtn1Click(); // "开始广播"
    void BitBtn3Click(); // "保存设置值"
    void BitBtn2Click(); // "放弃广播"
    void Timer1Timer();

    // The choices as the controls show them.
    BroadcastSettings settings() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    ScreenBroadcast& broadcast_;
    Dialogs& dialogs_;
    QString iniPath_;
    bool activated_ = false;
    QSpinBox* geSpeed_ = nullptr;
    QSpinBox* faBaoSpeed_ = nullptr;
    QCheckBox* drawMouse_ = nullptr;
    QCheckBox* sendVoice_ = nullptr;
    QCheckBox* fullFrame5s_ = nullptr;
    QCheckBox* slideMode_ = nullptr;
    QComboBox* compressMode_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLineEdit* seed_ = nullptr;
    QLineEdit* mode_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* abandon_ = nullptr;
    QTimer* timer1_ = nullptr;
};

} // namespace broadcast
