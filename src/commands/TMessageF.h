#pragma once
// The notice window: the notice text, the stored phrases of section MESSAGE,
// "发送(&S)", "保存(&S)", "导入教案", "保存教案" and "关闭(&C)". Modal; stays
// open after sending. Lesson plans are GBK text files.
#include <QDialog>

class LockCommands;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

class TMessageF : public QDialog {
    Q_OBJECT
public:
    TMessageF(LockCommands& commands, QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* BitBtn1 = nullptr; // "发送(&S)"
    QPushButton* BitBtn2 = nullptr; // "保存(&S)"
    QPushButton* BitBtn3 = nullptr; // "导入教案"
    QPushButton* BitBtn4 = nullptr; // "保存教案"
    QPushButton* BitBtn5 = nullptr; // "关闭(&C)"

    static QString lessonFilter();

    void FormShow();
    void FormActivate();
    void ComboBox1Select(int index);
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    // Refills the phrases and makes `position` current; a change of the phrase
    // shown counts as choosing it.
    void refill(int position);
    // A modal box took the focus and gave it back: what activation does.
    void afterBox();
    LockCommands& commands_;
};
