/*
 * One class serves as both the shutdown and the restart window; the kind chooses the object names,
 * title and check-box label. The check box picks timed or immediate. 确定 calls the matching
 * PowerCommands method, passing the five-byte minutes field when timed, then closes. 取消定时 cancels
 * the matching scheduled icon, and 放弃 rejects. Every window activation disables the minutes edit
 * again.
 */
#include "PowerWindow.h"

#include "MinutesEdit.h"
#include "PowerCommands.h"
#include "platform/Guarded.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

PowerWindow::PowerWindow(Kind kind, PowerCommands& commands, QWidget* parent)
    : QDialog(parent), kind_(kind), commands_(commands) {
    const bool shutdown = kind == Kind::Shutdown;
    setObjectName(shutdown ? QStringLiteral("TGuanjif") : QStringLiteral("TChongQif"));
    setWindowTitle(shutdown ? QStringLiteral("设置关闭电脑") : QStringLiteral("设置重新启动"));
    MaskEdit1 = new MinutesEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    CheckBox1 = new QCheckBox(shutdown ? QStringLiteral("定时关机") : QStringLiteral("定时重启"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("取消定时"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("放弃"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    // Only the restart window answers Enter with "确定".
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3})
        b->setAutoDefault(false);
    if (!shutdown) BitBtn1->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(CheckBox1, 0, 0);
    grid->addWidget(MaskEdit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("分钟"), this), 0, 2);
    grid->addWidget(BitBtn1, 1, 0);
    grid->addWidget(BitBtn2, 1, 1);
    grid->addWidget(BitBtn3, 1, 2);

    connect(CheckBox1, &QCheckBox::clicked, this, &PowerWindow::CheckBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &PowerWindow::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &PowerWindow::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

bool PowerWindow::event(QEvent* e) {
    // Every WindowActivate disables the edit, not just the first, so coming back from another
    // window disables it again even when the box is ticked.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

void PowerWindow::FormActivate() {
    MaskEdit1->setEnabled(false);
}

// For example, if the box is ticked and an activation has disabled the edit, a click unticks the
// box and enables the edit.
void PowerWindow::CheckBox1Click() {
    // A toggle of its own: it does not follow the tick mark.
    MaskEdit1->setEnabled(!MaskEdit1->isEnabled());
}

void PowerWindow::BitBtn1Click() {
    runGuarded(commands_.context().dialogs, [this] {
        // Disabled while the sends run, because pumping events during the loop could otherwise
        // deliver a second click.
        BitBtn1->setEnabled(false);
        // The guard re-enables the button on every exit, including a throw that runGuarded then
        // reports.
        struct Reenable {
            QPushButton* b;
            ~Reenable() { b->setEnabled(true); }
        } reenable{BitBtn1};
        const bool shutdown = kind_ == Kind::Shutdown;
        if (CheckBox1->isChecked()) {
            const QByteArray minutes = MaskEdit1->MinutesField();
            // The check box alone chooses the timed path, whatever the edit's enabled state; the
            // minutes go out as typed, spaces included.
            shutdown ? commands_.timedShutdown(minutes) : commands_.timedRestart(minutes);
        } else {
            shutdown ? commands_.shutDownNow() : commands_.restartNow();
        }
        // accept runs only after the sends return, so a throw leaves the window open.
        accept();
    });
}

void PowerWindow::BitBtn2Click() {
    runGuarded(commands_.context().dialogs, [this] {
        // The cancel goes only to seats showing this window's scheduled icon.
        commands_.cancelTimer(kind_ == Kind::Shutdown ? SeatIcon::ShutdownScheduled
                                                      : SeatIcon::RestartScheduled);
        accept();
    });
}
