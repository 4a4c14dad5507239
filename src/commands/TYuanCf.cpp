/*
 * Sends a remote command to the selected online seats. programs() fills the combo box, and
 * choosing an entry puts that entry's file name into the file name field. Each activation of the
 * window focuses the file name and resets the path. Button1Click joins the file name and path as
 * file#path, trims the ends, encodes the text as GBK and sends the command envelope to each
 * selected online seat, with a Pump1 pause between seats.
 */
#include "TYuanCf.h"

#include "ToolContext.h"
#include "ToolText.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace W = CommandWords;

const QList<TYuanCf::Program>& TYuanCf::programs() {
    // A function-local static is built once on first use and shared by the combo filling and
    // ComboBox1Change, so combo indexes always match list positions.
    static const QList<Program> list = {
        {"解锁", "unlock"},           {"加锁", "zllock"}, {"画图", "mspaint"}, {"记事本", "notepad"},
        {"计算器", "calc"},           {"纸牌", "sol"},    {"扫雷", "winmine"}, {"Microsoft Word", "WINWORD"},
        {"Microsoft Excel", "excel"},
    };
    return list;
}

TYuanCf::TYuanCf(ToolContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("YuanCf"));
    setWindowTitle(QStringLiteral("远程命令"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    for (const Program& p : programs())
        ComboBox1->addItem(QString::fromUtf8(p.entry));
    // The combo starts on the first entry, and the file name field is given that entry's file name
    // by hand to match.
    ComboBox1->setCurrentIndex(0);
    Edit1 = new QLineEdit(QStringLiteral("unlock"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Button1 = new QPushButton(QStringLiteral("执行(&R)"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("退出(&C)"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* form = new QFormLayout;
    form->addRow(ComboBox1);
    form->addRow(QStringLiteral("请输入文件名称："), Edit1);
    form->addRow(QStringLiteral("请输入文件路径："), Edit2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);

    // activated fires only when the user chooses an entry, not on setCurrentIndex. That is why the
    // initial file name is set directly above.
    connect(ComboBox1, &QComboBox::activated, this, &TYuanCf::ComboBox1Change);
    connect(Button1, &QPushButton::clicked, this, &TYuanCf::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QByteArray> TYuanCf::remoteCommandText(const QString& fileName, const QString& path) {
    // Only the ends of the joined text are trimmed. For example, " notepad" and "c:\windows" give
    // "notepad#c:\windows".
    return ToolText::toGbk(ToolText::trimControls(fileName + QLatin1Char('#') + path));
}

void TYuanCf::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // ActivationChange also fires when the window loses activation, so only regaining it resets
    // the fields. Regaining activation includes returning from a message box.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TYuanCf::FormActivate() {
    Edit1->setFocus();
    Edit2->setText(QStringLiteral("c:\\windows"));
}

void TYuanCf::ComboBox1Change(int index) {
    // An index of -1 for no selection, or any index past the list, leaves the field unchanged.
    if (index >= 0 && index < programs().size())
        Edit1->setText(QString::fromUtf8(programs()[index].fileName));
}

void TYuanCf::Button1Click() {
    // The button is disabled while seats are being sent to, so a second click during the pumping
    // between seats cannot start another round.
    Button1->setEnabled(false);
    runGuarded(context_.dialogs, [this] {
        // Checked before the first seat, so a refused text sends nothing at all.
        if (!remoteCommandText(Edit1->text(), Edit2->text())) {
            context_.dialogs.message(ToolText::refusedText());
            return;
        }
        StudentRoster& roster = context_.roster;
        // seatCount is read on every pass, so the loop follows the roster as it stands at that
        // moment.
        for (int k = 0; k < roster.seatCount(); ++k) {
            if (!roster.isSelected(k) || !roster.isOnline(k)) continue;
            // Built anew per seat: the fields stay editable while the loop pumps.
            const std::optional<QByteArray> text = remoteCommandText(Edit1->text(), Edit2->text());
            if (!text) {
                context_.dialogs.message(ToolText::refusedText());
                return;
            }
            context_.links.SendToSeat(k, CommandEnvelope::build(W::RemoteCommand(), *text),
                                      ClassroomLinks::SeatPause::Pump1);
        }
        context_.dialogs.message(QStringLiteral("【远程命令】发送完成！"));
    });
    // The button is re-enabled once runGuarded returns, including after the early return on
    // refused text.
    Button1->setEnabled(true);
    // The box took the activation; coming back puts the default path in again.
    FormActivate();
}
