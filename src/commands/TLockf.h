#pragma once
// The lock window: the lock text, the stored phrases of section LOCKMEMO, the
// timed-lock box with its minutes, and "锁定(&L)" / "保存(&S)" / "取消(&C)".
// Modal; closes itself after locking. Boxes go through the context's Dialogs.
#include <QDialog>

class LockCommands;
class MinutesEdit;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

class TLockf : public QDialog {
    Q_OBJECT
public:
    TLockf(LockCommands& commands, QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;  // the lock text
    QComboBox* ComboBox1 = nullptr;   // the phrases, read-only
    QCheckBox* CheckBox1 = nullptr;   // "定时锁定"
    MinutesEdit* MaskEdit1 = nullptr; // minutes
    QPushButton* BitBtn1 = nullptr;   // "锁定(&L)"
    QPushButton* BitBtn2 = nullptr;   // "保存(&S)"
    QPushButton* BitBtn3 = nullptr;   // "取消(&C)"

    void FormShow();
    void FormActivate();
    void ComboBox1Select(int index);
    void CheckBox1Click();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    LockCommands& commands_;
};
