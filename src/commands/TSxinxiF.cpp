/*
 * Edits one seat's roster entry in a modal dialog. The constructor fills the line edits from the
 * seat's SeatInfo, showEvent records the computer name and IP as they were first shown, and
 * BitBtn1Click encodes every field to GBK before anything is changed. If the name or IP differs
 * from what was shown, the seat's link is closed and its icon set to offline. The roster is then
 * updated in place and written through StudentInfo, the saved flag is set for the caller, and the
 * dialog is accepted.
 */
#include "TSxinxiF.h"

#include "StudentInfo.h"
#include "WireText.h"
#include "base/Gbk.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "roster/StudentRoster.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Builds a line edit from GBK bytes and gives it an object name, so the field can be found by
// name; parent owns the edit.
QLineEdit* edit(QWidget* parent, const char* name, const QByteArray& gbkText) {
    auto* e = new QLineEdit(gbk::toUnicode(gbkText), parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}
} // namespace

TSxinxiF::TSxinxiF(StudentInfo& info, int seat, QWidget* parent) : QDialog(parent), info_(info), seat_(seat) {
    setObjectName(QStringLiteral("TSxinxiF"));
    setWindowTitle(QStringLiteral("学生机信息设置（使用快速设置更方便！）"));
    const SeatInfo& s = info.context().roster.info(seat);
    // Seats are shown counting from one, so seat index 0 appears as "1". The field is read-only
    // because the seat is fixed by the constructor argument.
    Edit1 = edit(this, "Edit1", QByteArray::number(seat + 1));
    Edit1->setReadOnly(true);
    Edit2 = edit(this, "Edit2", s.computer);
    Edit3 = edit(this, "Edit3", s.student);
    Edit4 = edit(this, "Edit4", s.ip);
    Edit5 = edit(this, "Edit5", s.mac);
    Memo1 = new QPlainTextEdit(gbk::toUnicode(s.memo), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    BitBtn1 = new QPushButton(QStringLiteral("确定(O)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Enter moves on through the fields instead of pressing a button.
    for (QPushButton* b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("学生编号："), Edit1);
    form->addRow(QStringLiteral("计算机名称："), Edit2);
    form->addRow(QStringLiteral("学生姓名："), Edit3);
    form->addRow(QStringLiteral("计算机IP："), Edit4);
    form->addRow(QStringLiteral("MAC地址："), Edit5);
    form->addRow(QStringLiteral("备注："), Memo1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    form->addRow(buttons);

    // Enter in the computer name goes straight to the IP field and skips the student name. Enter
    // in the IP field then focuses the OK button.
    connect(Edit2, &QLineEdit::returnPressed, Edit4, [this] { Edit4->setFocus(); });
    connect(Edit4, &QLineEdit::returnPressed, BitBtn1, [this] { BitBtn1->setFocus(); });
    connect(BitBtn1, &QPushButton::clicked, this, &TSxinxiF::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TSxinxiF::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Runs after the base handling on every show, so each showing takes a fresh snapshot.
    FormShow();
}

void TSxinxiF::FormShow() {
    // The snapshot that BitBtn1Click compares against. It is taken from the edits rather than the
    // roster, so it matches exactly what the teacher saw.
    shownName_ = Edit2->text();
    shownIp_ = Edit4->text();
}

void TSxinxiF::BitBtn1Click() {
    CommandContext& c = info_.context();
    runGuarded(c.dialogs, [&] {
        // Every field must survive the trip to GBK, or nothing is changed.
        QList<QByteArray> fields;
        // The order here fixes the indexes used below: fields[0] is the name, [1] the IP, [2] the
        // student, [3] the memo and [4] the MAC.
        for (const QString& text :
             {Edit2->text(), Edit4->text(), Edit3->text(), Memo1->toPlainText(), Edit5->text()}) {
            const std::optional<QByteArray> bytes = WireText::fromTextBox(text);
            if (!bytes) {
                c.dialogs.message(WireText::refusedText());
                // This leaves only the lambda. The dialog stays open so the teacher can correct
                // the text.
                return;
            }
            fields << *bytes;
        }
        // The comparison uses the untrimmed text, so adding only a blank to the name or IP also
        // counts as a change and drops the link.
        if (Edit2->text() != shownName_ || Edit4->text() != shownIp_) {
            c.links.link(seat_).Close();
            c.roster.setIcon(seat_, SeatIcon::Offline);
        }
        SeatInfo& s = c.roster.info(seat_);
        s.computer = gbk::trim(fields[0]);
        s.ip = gbk::trim(fields[1]);
        // The student name goes through setStudentName, while the other fields are written through
        // the SeatInfo reference.
        c.roster.setStudentName(seat_, gbk::trim(fields[2]));
        // The memo keeps its surrounding blanks and its CR LF line breaks; every other field is
        // trimmed.
        s.memo = fields[3];
        s.mac = gbk::trim(fields[4]);
        // This is set before the write, so a failed save still reports to the caller that the
        // roster changed.
        saved = true;
        // The roster has the new data either way; a failed write is said, not hidden.
        const QString failed = info_.saveSeat(seat_);
        if (!failed.isEmpty()) c.dialogs.error(failed);
        // The dialog is accepted even after a failed write, because the roster already holds the
        // new values.
        accept();
    });
}
