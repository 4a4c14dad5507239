/*
 * Runs a UDP discussion on port 555 through a single TEventSocket that switches between modes.
 * FormShow opens the socket for listening. Each send closes it, connects it as a broadcast, sends
 * and closes it, and a guard then reopens it for listening. Received datagrams are decoded from
 * GBK and appended to the discussion box. running_ is set on the first show and cleared by
 * endDiscussion. Because both done and the destructor call endDiscussion, whichever comes first
 * broadcasts the end envelope, and it is sent only once.
 */
#include "TTaoLunf.h"

#include "ToolText.h"
#include "base/Gbk.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "protocol/TEventSocket.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTaoLunf::TTaoLunf(Dialogs& dialogs, QByteArray computerName, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), computerName_(std::move(computerName)) {
    setObjectName(QStringLiteral("TaoLunf"));
    setWindowTitle(QStringLiteral("分组讨论（Ctrl+Enter发送消息）"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setMaximumBlockCount(MaxShownLines); // a flood cannot grow it without bound
    Memo3 = new QPlainTextEdit(this);
    Memo3->setObjectName(QStringLiteral("Memo3"));
    // The filter sees key presses before the edit does, so Ctrl+Enter can send the text instead of
    // inserting a line break.
    Memo3->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("发送(&S)"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    TalkSocket = new TEventSocket(this);
    TalkSocket->setObjectName(QStringLiteral("TalkSocket"));
    // The protocol is set only once; openForListening and sendDatagram change only the addresses
    // and ports.
    TalkSocket->Proto = QStringLiteral("udp");

    auto* boxes = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("在线人数："), this));
    left->addWidget(Memo1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("讨论内容："), this));
    right->addWidget(Memo2);
    boxes->addLayout(left, 1);
    boxes->addLayout(right, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* top = new QVBoxLayout(this);
    top->addLayout(boxes, 3);
    top->addWidget(Memo3, 1);
    top->addLayout(buttons);
    resize(560, 400);

    connect(Button1, &QPushButton::clicked, this, &TTaoLunf::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(TalkSocket, &TEventSocket::OnDataAvailable, this, [this] { TalkSocketDataAvailable(); });
}

TTaoLunf::~TTaoLunf() {
    // The console ending with the window open: the students still learn of the end.
    try {
        endDiscussion();
    } catch (...) {
    }
}

void TTaoLunf::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // showEvent also fires when the window is restored after being minimised. The flag limits
    // FormShow to the first show, so the discussion is not cleared later.
    if (shownOnce_) return;
    shownOnce_ = true;
    FormShow();
}

void TTaoLunf::FormShow() {
    Memo2->clear();
    Memo3->clear();
    Memo3->setFocus();
    // running_ is set before the socket is opened. That way, even if Listen throws, closing the
    // window still broadcasts the end.
    running_ = true;
    runGuarded(dialogs_, [this] { openForListening(); });
}

void TTaoLunf::openForListening() {
    // The socket is closed first so that Listen starts from a closed socket, whichever mode it was
    // last left in.
    TalkSocket->Close();
    TalkSocket->Addr = QStringLiteral("0.0.0.0");
    TalkSocket->Port = QStringLiteral("555");
    TalkSocket->Listen();
}

void TTaoLunf::sendDatagram(const QByteArray& bytes) {
    TalkSocket->Close();
    // The broadcast goes to the same port this window and the students listen on. Local port 0
    // lets the system pick the sending port.
    TalkSocket->Addr = QStringLiteral("255.255.255.255");
    TalkSocket->Port = QStringLiteral("555");
    TalkSocket->LocalAddr = QStringLiteral("0.0.0.0");
    TalkSocket->LocalPort = QStringLiteral("0");
    TalkSocket->Connect();
    TalkSocket->Send(bytes); // longer than SendBlockSize: several datagrams
    // The socket is left closed after sending. Callers that need to keep listening must reopen it
    // themselves.
    TalkSocket->Close();
}

void TTaoLunf::Button1Click() {
    runGuarded(dialogs_, [this] {
        const std::optional<QByteArray> text = ToolText::boxToGbk(Memo3->toPlainText());
        if (!text) {
            dialogs_.message(ToolText::refusedText());
            return;
        }
        // The result is GBK throughout, because computerName_ is GBK. For example, "PC01" and "hi"
        // give "PC01:>hi".
        const QByteArray line = computerName_ + ":>" + *text;
        // The guard's destructor runs when the lambda exits, by return or by an exception from
        // sendDatagram, so listening is restored either way. It does nothing once endDiscussion
        // has cleared running_.
        struct Relisten {
            TTaoLunf* self;
            ~Relisten() {
                // Back to listening even when the send failed; a failure here shows its own box.
                if (self->running_) runGuarded(self->dialogs_, [this] { self->openForListening(); });
            }
        } relisten{this};
        sendDatagram(line);
        // The line is appended locally from the bytes just sent, with CR LF turned into LF for the
        // plain-text box.
        Memo2->appendPlainText(gbk::toUnicode(line).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        Memo3->clear();
        Memo3->setFocus();
    });
}

void TTaoLunf::TalkSocketDataAvailable() {
    runGuarded(dialogs_, [this] {
        const QByteArray datagram = TalkSocket->ReceiveText();
        // An empty read is ignored, so no blank line is added to the discussion.
        if (datagram.isEmpty()) return;
        QString shown = gbk::toUnicode(datagram);
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Lone CRs are treated as line breaks too, so appendPlainText only ever receives LF
        // breaks.
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        Memo2->appendPlainText(shown);
    });
}

void TTaoLunf::endDiscussion() {
    // This guard makes the end broadcast happen at most once, whether done or the destructor runs
    // first.
    if (!running_) return;
    running_ = false;
    // sendDatagram leaves the socket closed. Listening does not resume, because running_ is now
    // false.
    sendDatagram(CommandEnvelope::build(CommandWords::EndDiscussion()));
}

void TTaoLunf::done(int result) {
    // Guarded so that a failed broadcast shows a box but the window still closes. done is reached
    // from the buttons, the title bar and Escape.
    runGuarded(dialogs_, [this] { endDiscussion(); });
    // The socket is closed here as well, for the case where endDiscussion returned early or threw
    // before it closed the socket.
    TalkSocket->Close();
    QDialog::done(result);
}

bool TTaoLunf::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Memo3 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            (k->modifiers() & Qt::ControlModifier)) {
            // Returning true consumes the key, so no line break is left in the input box.
            Button1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
