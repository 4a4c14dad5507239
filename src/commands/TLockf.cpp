/*
 * Lock window holding the lock text, a list of stored phrases, and an optional delay in minutes.
 * Showing the window clears the text. Every activation resets the minutes to 5, disables them, and
 * refills the phrase list from lockPhrases. Choosing a phrase copies it into the text; 保存 stores
 * the text at the current phrase's position; 锁定 converts the text and sends a plain or timed lock
 * through LockCommands.
 */
#include "TLockf.h"

#include "LockCommands.h"
#include "MinutesEdit.h"
#include "WireText.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TLockf::TLockf(LockCommands& commands, QWidget* parent) : QDialog(parent), commands_(commands) {
    setObjectName(QStringLiteral("TLockf"));
    setWindowTitle(QStringLiteral("系统锁定设置提示信息"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setToolTip(QStringLiteral("常用语言"));
    ComboBox1->setEditable(false);
    CheckBox1 = new QCheckBox(QStringLiteral("定时锁定"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    MaskEdit1 = new MinutesEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    auto* minutes = new QLabel(QStringLiteral("分钟"), this);
    BitBtn1 = new QPushButton(QStringLiteral("锁定(&L)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("保存(&S)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("取消(&C)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Memo1, 0, 0, 1, 6);
    grid->addWidget(ComboBox1, 1, 0, 1, 6);
    grid->addWidget(CheckBox1, 2, 0);
    grid->addWidget(MaskEdit1, 2, 1);
    grid->addWidget(minutes, 2, 2);
    grid->addWidget(BitBtn1, 3, 3);
    grid->addWidget(BitBtn2, 3, 4);
    grid->addWidget(BitBtn3, 3, 5);

    // activated fires only on a user's choice, so the setCurrentIndex calls in FormActivate do not
    // overwrite the text.
    connect(ComboBox1, &QComboBox::activated, this, &TLockf::ComboBox1Select);
    connect(CheckBox1, &QCheckBox::clicked, this, &TLockf::CheckBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TLockf::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TLockf::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

void TLockf::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

bool TLockf::event(QEvent* e) {
    // The refill runs on every activation, not only the first.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

void TLockf::FormShow() {
    Memo1->clear();
}

void TLockf::FormActivate() {
    MaskEdit1->setMinutes(5);
    MaskEdit1->setEnabled(false);
    ComboBox1->clear();
    ComboBox1->addItems(commands_.lockPhrases().read());
    // Index 0 is the first phrase, and Memo1 is not changed here.
    ComboBox1->setCurrentIndex(0);
}

void TLockf::ComboBox1Select(int index) {
    if (index >= 0) Memo1->setPlainText(ComboBox1->itemText(index));
}

void TLockf::CheckBox1Click() {
    MaskEdit1->setEnabled(CheckBox1->isChecked());
}

void TLockf::BitBtn2Click() {
    Dialogs& dialogs = commands_.context().dialogs;
    runGuarded(dialogs, [&] {
        // Positions are 1-based: the first phrase is 1, and an empty list gives 0.
        const int position = ComboBox1->currentIndex() + 1;
        const QString failed = commands_.lockPhrases().save(position, Memo1->toPlainText());
        if (!failed.isEmpty()) {
            dialogs.error(failed);
            return;
        }
        // FormActivate reloads the phrases, which also resets the minutes and their field. The
        // saved position is then made current again instead of the first.
        FormActivate();
        ComboBox1->setCurrentIndex(position - 1);
    });
}

void TLockf::BitBtn1Click() {
    Dialogs& dialogs = commands_.context().dialogs;
    runGuarded(dialogs, [&] {
        const std::optional<QByteArray> text = WireText::fromTextBox(Memo1->toPlainText());
        // Text that cannot be converted shows the refusal and leaves the window open with nothing
        // sent.
        if (!text) {
            dialogs.message(WireText::refusedText());
            return;
        }
        if (CheckBox1->isChecked())
            commands_.timedLock(MaskEdit1->MinutesField(), *text);
        else
            commands_.lock(*text);
        // The window closes only after the lock has been sent.
        accept();
    });
}
