#pragma once
// The shutdown window TGuanjif ("设置关闭电脑") and the restart window
// TChongQif ("设置重新启动"): minutes, the timed box, "确定", "取消定时" and
// "放弃". They differ only in words, icons and the link close, which
// PowerCommands owns. Modal; each button closes the window.
#include <QDialog>

class MinutesEdit;
class PowerCommands;
class QCheckBox;
class QPushButton;

class PowerWindow : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Shutdown, Restart };
    PowerWindow(Kind kind, PowerCommands& commands, QWidget* parent);

    MinutesEdit* MaskEdit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr; // "定时关机" / "定时重启"
    QPushButton* BitBtn1 = nullptr; // "确定"
    QPushButton* BitBtn2 = nullptr; // "取消定时"
    QPushButton* BitBtn3 = nullptr; // "放弃"

    void FormActivate();
    void CheckBox1Click();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    bool event(QEvent* e) override;

private:
    Kind kind_;
    PowerCommands& commands_;
};

class TGuanjif : public PowerWindow {
    Q_OBJECT
public:
    TGuanjif(PowerCommands& commands, QWidget* parent = nullptr)
        : PowerWindow(Kind::Shutdown, commands, parent) {}
};

class TChongQif : public PowerWindow {
    Q_OBJECT
public:
    TChongQif(PowerCommands& commands, QWidget* parent = nullptr)
        : PowerWindow(Kind::Restart, commands, parent) {}
};
