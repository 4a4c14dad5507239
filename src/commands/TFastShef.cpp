/*
 * Fast setup window that numbers every seat's computer name and, optionally, its IP address. The
 * check box shows the first-address field and its label. 确定 reads and validates the fields,
 * overwrites all MaxSeats seats in the roster, and closes each seat's link before accept. Saving
 * and the re-login request are left to StudentInfo::afterFastSetup after the window closes.
 */
#include "TFastShef.h"

#include "StudentInfo.h"
#include "WireText.h"
#include "base/Gbk.h"
#include "base/TeacherError.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "roster/StudentRoster.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFastShef::TFastShef(StudentInfo& info, QWidget* parent) : QDialog(parent), info_(info) {
    setObjectName(QStringLiteral("TFastShef"));
    setWindowTitle(QStringLiteral("快速设置学生机信息（推荐）"));
    Edit1 = new QLineEdit(QStringLiteral("student"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(QStringLiteral("1"), this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    CheckBox1 = new QCheckBox(QStringLiteral("设置IP地址"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    auto* label3 = new QLabel(QStringLiteral("第一位学生机的IP地址："), this);
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("放弃"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("计算机名称："), Edit1);
    form->addRow(QStringLiteral("开始号码："), Edit2);
    form->addRow(CheckBox1);
    form->addRow(label3, Edit3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    form->addRow(buttons);
    Edit3->setVisible(false);
    label3->setVisible(false);
    // The label follows toggled and the field follows CheckBox1Click, so both appear together when
    // the box is clicked.
    connect(CheckBox1, &QCheckBox::toggled, label3, &QWidget::setVisible);

    connect(CheckBox1, &QCheckBox::clicked, this, &TFastShef::CheckBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFastShef::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFastShef::CheckBox1Click() {
    Edit3->setVisible(CheckBox1->isChecked());
}

void TFastShef::BitBtn1Click() {
    CommandContext& c = info_.context();
    runGuarded(c.dialogs, [&] {
        QByteArray prefix;
        qint64 base = 0;
        const bool withIp = CheckBox1->isChecked();
        if (withIp) {
            const QString first = Edit3->text().trimmed();
            const QString bad = QStringLiteral("请仔细检查！IP地址不规范！");
            // Only the dot count is checked here; the last part is checked below, and the first
            // three parts are taken as typed.
            if (first.count(QLatin1Char('.')) != 3) {
                c.dialogs.message(bad);
                return;
            }
            const int cut = first.lastIndexOf(QLatin1Char('.')) + 1;
            bool ok = false;
            const QString last = first.mid(cut);
            base = last.toLongLong(&ok);
            // A decimal number: digits only, so "+5" or " 5" are not addresses.
            if (!ok || last.isEmpty() || !last.front().isDigit()) {
                c.dialogs.message(bad);
                return;
            }
            prefix = gbk::fromUnicode(first.left(cut));
        }
        bool ok = false;
        const qint64 start = Edit2->text().trimmed().toLongLong(&ok);
        // A start number that is not an integer throws, leaving the lambda for runGuarded, whereas
        // a bad address only shows a message.
        if (!ok) throw TeacherError(("'" + Edit2->text() + "' is not a valid integer value").toStdString());
        const std::optional<QByteArray> typed = WireText::fromTextBox(Edit1->text());
        if (!typed) {
            c.dialogs.message(WireText::refusedText());
            return;
        }
        // The name prefix is trimmed as bytes after conversion. With the defaults "student" and 1,
        // the seats become student1, student2 and so on.
        const QByteArray name = gbk::trim(*typed);
        StudentRoster& roster = c.roster;
        for (int i = 0; i < StudentRoster::MaxSeats; ++i) {
            roster.info(i).computer = name + QByteArray::number(start + i);
            // Without the box, every address is cleared rather than left as it was.
            roster.info(i).ip = withIp ? prefix + QByteArray::number(base + i) : QByteArray();
            // Each link is closed so that the changed name and address take effect when the agents
            // announce themselves again.
            c.links.link(i).Close();
        }
        accept();
    });
}
