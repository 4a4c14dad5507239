#pragma once
// The information window of one seat: number (read-only), computer name,
// student name, IP address, MAC address and memo; "确定(O)" saves to the
// roster and teacher.ini, "关闭(&C)" closes without saving. Enter in the name
// moves to the address, Enter in the address to "确定(O)". Modal.
#include <QDialog>

class StudentInfo;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TSxinxiF : public QDialog {
    Q_OBJECT
public:
    TSxinxiF(StudentInfo& info, int seat, QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr; // seat number
    QLineEdit* Edit2 = nullptr; // computer name
    QLineEdit* Edit3 = nullptr; // student name
    QLineEdit* Edit4 = nullptr; // IP address
    QLineEdit* Edit5 = nullptr; // MAC address
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr; // "确定(O)"
    QPushButton* BitBtn2 = nullptr; // "关闭(&C)"
    bool saved = false;

    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    StudentInfo& info_;
    int seat_;
    QString shownName_, shownIp_;
};
