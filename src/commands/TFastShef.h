#pragma once
// Fast setup: computer names numbered from a prefix and a start number, and
// optionally IP addresses numbered from a first address, for all 100 seats.
// "确定" applies (or says what is wrong and stays open), "放弃" closes.
// Either way StudentInfo then saves the roster and asks for a re-login.
#include <QDialog>

class StudentInfo;
class QCheckBox;
class QLineEdit;
class QPushButton;

class TFastShef : public QDialog {
    Q_OBJECT
public:
    TFastShef(StudentInfo& info, QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;     // name prefix
    QLineEdit* Edit2 = nullptr;     // start number
    QCheckBox* CheckBox1 = nullptr; // "设置IP地址"
    QLineEdit* Edit3 = nullptr;     // first address
    QPushButton* BitBtn1 = nullptr; // "确定"
    QPushButton* BitBtn2 = nullptr; // "放弃"

    void CheckBox1Click();
    void BitBtn1Click();

private:
    StudentInfo& info_;
};
