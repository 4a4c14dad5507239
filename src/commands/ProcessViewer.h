#pragma once
// The process viewer: one student's list of what runs on its machine, kept
// sorted, with the two requests that close an entry or every window of a
// class on the selected seats. Created for each "查看进程" reply and shown
// modally from within the reply handling. Main thread only.
#include <QByteArray>
#include <QDialog>
#include <QList>

class QLineEdit;
class QListWidget;
class QPushButton;
struct ToolContext;

class Tjingchengf : public QDialog {
    Q_OBJECT
public:
    explicit Tjingchengf(ToolContext& context, QWidget* parent = nullptr);

    // Fills the list from the reply's entries (GBK), sorted without regard to
    // case; each item keeps its bytes, so a close request names it exactly.
    void setEntries(const QList<QByteArray>& entries);
    // The entries' bytes in the order shown.
    QList<QByteArray> shownEntries() const;

    void ListBox1Click();
    void Button1Click(); // 关闭进程
    void Button2Click(); // 关闭类

    QListWidget* ListBox1 = nullptr;
    QLineEdit* Edit1 = nullptr; // class name
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr; // 退出

private:
    ToolContext& context_;
    QByteArray copiedBytes_; // the entry last copied into the class-name field
    QString copiedText_;
};
