#pragma once
// The group discussion window. While shown, TalkSocket listens on UDP
// 0.0.0.0:555 and every datagram is appended to the discussion box; a line
// is sent by switching the socket to a broadcast to 255.255.255.255:555 for
// one datagram and back. Every way of ending the window (its buttons, the
// title bar, Escape, the console ending while it is open) broadcasts the
// end-of-discussion envelope once. Main thread only.
#include <QByteArray>
#include <QDialog>

class Dialogs;
class QPlainTextEdit;
class QPushButton;
class TEventSocket;

class TTaoLunf : public QDialog {
    Q_OBJECT
public:
    // computerName: LocalComputerName (GBK). dialogs outlives the window.
    TTaoLunf(Dialogs& dialogs, QByteArray computerName, QWidget* parent = nullptr);
    ~TTaoLunf() override;

    // Lines kept in the discussion box; older ones scroll away.
    static constexpr int MaxShownLines = 20000;

    // Window shown: boxes cleared, listening on 555.
    void FormShow();
    void Button1Click(); // 发送(&S), or Ctrl+Enter in the input box
    void TalkSocketDataAvailable();
    // Broadcasts "关闭讨论" and closes the socket; later calls do nothing.
    void endDiscussion();
    bool running() const { return running_; }

    QPlainTextEdit* Memo1 = nullptr; // participants
    QPlainTextEdit* Memo2 = nullptr; // discussion
    QPlainTextEdit* Memo3 = nullptr; // input
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    TEventSocket* TalkSocket = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void openForListening();
    void sendDatagram(const QByteArray& bytes);

    Dialogs& dialogs_;
    QByteArray computerName_;
    bool running_ = false;
    bool shownOnce_ = false;
};
