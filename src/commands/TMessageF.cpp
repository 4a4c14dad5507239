/*
 * Notice window holding a text sent out as a notice, a list of stored phrases, and lesson plans
 * kept as GBK text files. Each activation refills the phrases and makes the first one current,
 * replacing the text only when the phrase shown has changed, so typing survives a return of focus.
 * Sending, importing and saving a plan each end in afterBox, which repeats the activation step. 保存
 * stores the text at the current position and refills at that position.
 */
#include "TMessageF.h"

#include "LockCommands.h"
#include "WireText.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Builds a named button; the caption is taken as UTF-8 and the object name as Latin-1.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
} // namespace

TMessageF::TMessageF(LockCommands& commands, QWidget* parent) : QDialog(parent), commands_(commands) {
    setObjectName(QStringLiteral("TMessageF"));
    setWindowTitle(QStringLiteral("教师网上消息"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setToolTip(QStringLiteral("常用语言"));
    BitBtn1 = button(this, "BitBtn1", "发送(&S)");
    BitBtn2 = button(this, "BitBtn2", "保存(&S)");
    BitBtn3 = button(this, "BitBtn3", "导入教案");
    BitBtn4 = button(this, "BitBtn4", "保存教案");
    BitBtn5 = button(this, "BitBtn5", "关闭(&C)");
    auto* grid = new QGridLayout(this);
    grid->addWidget(Memo1, 0, 0, 1, 5);
    grid->addWidget(ComboBox1, 1, 0, 1, 5);
    int column = 0;
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5})
        grid->addWidget(b, 2, column++);

    connect(ComboBox1, &QComboBox::activated, this, &TMessageF::ComboBox1Select);
    connect(BitBtn1, &QPushButton::clicked, this, &TMessageF::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TMessageF::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TMessageF::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TMessageF::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &QDialog::reject);
}

// The same filter serves both import and save.
QString TMessageF::lessonFilter() {
    return QStringLiteral("文本文件(*.TXT *.txt);;所有的文件(*)");
}

void TMessageF::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

bool TMessageF::event(QEvent* e) {
    // Every activation runs FormActivate before the base class handles the event.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

void TMessageF::FormShow() {
    Memo1->clear();
}

void TMessageF::FormActivate() {
    refill(1);
}

void TMessageF::refill(int position) {
    // The text shown before clearing decides below whether Memo1 is replaced.
    const QString shownBefore = ComboBox1->currentText();
    const bool hadItems = ComboBox1->count() > 0;
    ComboBox1->clear();
    ComboBox1->addItems(commands_.noticePhrases().read());
    ComboBox1->setCurrentIndex(position - 1);
    // Example: if "Hi" was shown before and "Hi" is first again after the refill, Memo1 keeps what
    // was typed. If the first phrase is now "Hello", or the list was empty before, Memo1becomes
    // that phrase.
    if (!hadItems || ComboBox1->currentText() != shownBefore) Memo1->setPlainText(ComboBox1->currentText());
}

void TMessageF::afterBox() {
    // Some window managers (and the offscreen platform) give the window no
    // activation event back after a box; the activation rules apply all the
    // same. Running them twice changes nothing.
    FormActivate();
}

void TMessageF::ComboBox1Select(int index) {
    // Only a user's choice reaches here, since setCurrentIndex in refill does not emit activated.
    if (index >= 0) Memo1->setPlainText(ComboBox1->itemText(index));
}

void TMessageF::BitBtn1Click() {
    Dialogs& dialogs = commands_.context().dialogs;
    runGuarded(dialogs, [&] {
        const std::optional<QByteArray> text = WireText::fromTextBox(Memo1->toPlainText());
        if (!text) {
            dialogs.message(WireText::refusedText());
            return;
        }
        // The window stays open after sending; only 关闭 closes it.
        commands_.notice(*text);
        dialogs.message(QStringLiteral("消息发送成功！"));
        afterBox();
    });
}

void TMessageF::BitBtn2Click() {
    Dialogs& dialogs = commands_.context().dialogs;
    runGuarded(dialogs, [&] {
        // 1-based position of the current phrase, or 0 when the list is empty.
        const int position = ComboBox1->currentIndex() + 1;
        const QString failed = commands_.noticePhrases().save(position, Memo1->toPlainText());
        if (!failed.isEmpty()) {
            dialogs.error(failed);
            return;
        }
        // Refilling at the saved position keeps that phrase current rather than jumping back to
        // the first.
        refill(position);
    });
}

void TMessageF::BitBtn3Click() {
    Dialogs& dialogs = commands_.context().dialogs;
    runGuarded(dialogs, [&] {
        const QString path = dialogs.openFileName(QStringLiteral("导入教案"), lessonFilter());
        // With an empty path nothing is read, but afterBox still runs.
        if (!path.isEmpty()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                dialogs.error(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
            } else {
                QString text = gbk::toUnicode(file.readAll());
                // CRLF line ends become LF and one trailing line end is dropped, undoing the CRLF
                // that BitBtn4Click appends.
                text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
                Memo1->setPlainText(text);
            }
        }
        afterBox();
    });
}

void TMessageF::BitBtn4Click() {
    Dialogs& dialogs = commands_.context().dialogs;
    runGuarded(dialogs, [&] {
        // TXT is passed as the default suffix for the save box.
        const QString path =
            dialogs.saveFileName(QStringLiteral("保存教案"), lessonFilter(), QStringLiteral("TXT"));
        if (!path.isEmpty()) {
            std::optional<QByteArray> bytes = WireText::fromTextBox(Memo1->toPlainText());
            if (!bytes) {
                dialogs.message(WireText::refusedText());
            } else {
                // A nonempty plan gets one trailing CRLF, the one that import removes again; an
                // empty plan is written as an empty file.
                if (!bytes->isEmpty()) bytes->append("\r\n");
                const QString failed = writeFileAtomically(path, *bytes);
                if (!failed.isEmpty()) dialogs.error(QStringLiteral("无法写入文件 %1：%2").arg(path, failed));
            }
        }
        afterBox();
    });
}
