/*
 * A modal settings dialog for one screen broadcast. On its first show it fills its controls from
 * the settings file. Start hands the chosen values to ScreenBroadcast::startPressed, which sets
 * BroadcastRunning, and then steps a progress bar on the dialog's own 100 ms timer until geSpeed
 * seconds have passed, when it accepts. Save writes the controls and the seed text to the file,
 * and abandon rejects, leaving BroadcastRunning as it was. The broadcast sees only what
 * startPressed and FormActivate set on it.
 */
#include "TGuangbof.h"

#include "ScreenBroadcast.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace broadcast {

namespace {
// The spin box ranges are the only limit on geSpeed (1 to 10 s) and FaBaoSpeed (10 to 300 ms)
// before they reach the broadcast's timers.
QSpinBox* spinBox(const char* name, int low, int high) {
    auto* s = new QSpinBox;
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(low, high);
    return s;
}

QCheckBox* checkBox(const char* name, const char* caption, const char* hint = nullptr) {
    auto* c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(QString::fromLatin1(name));
    if (hint) c->setToolTip(QString::fromUtf8(hint));
    return c;
}

QPushButton* button(const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    // Without this, the focused button would be clicked by Enter in a dialog, which could start or
    // abandon the broadcast by accident.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* readOnlyField(const char* name) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}
} // namespace

TGuangbof::TGuangbof(ScreenBroadcast& broadcast, Dialogs& dialogs, QString iniPath, const QString& modeText,
                     QWidget* parent)
    : QDialog(parent), broadcast_(broadcast), dialogs_(dialogs), iniPath_(std::move(iniPath)) {
    setObjectName(QStringLiteral("Guangbof"));
    setWindowTitle(QStringLiteral("屏幕广播"));
    setModal(true);

    auto* frame = new QGroupBox(QStringLiteral("屏幕广播（教师机请禁用您的DNS）"));
    frame->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(frame);
    geSpeed_ = spinBox("geSpeedEdit", 1, 10);
    faBaoSpeed_ = spinBox("FaBaoSpeedEdit", 10, 300);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("检测整个网络延时：")), row, 0);
    grid->addWidget(geSpeed_, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("秒")), row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("发送每帧延时：")), row, 0);
    grid->addWidget(faBaoSpeed_, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("毫秒")), row++, 2);
    faBaoSpeed_->setToolTip(QStringLiteral("数字越小速度越快！"));
    drawMouse_ = checkBox("DrawMouseBox", "发送鼠标状态");
    // Only a default for construction: FormActivate sets the box from the settings file on first
    // show.
    drawMouse_->setChecked(true);
    sendVoice_ = checkBox("SendvoiceBox", "发送语音");
    fullFrame5s_ = checkBox("FullFrameBox", "5秒全屏幕", "每隔5秒发送一次全屏幕图象");
    slideMode_ =
        checkBox("HuanDengBox", "幻灯模式（按F11热键发送当前全屏幕图象）", "适合无盘或者网速很慢的用户");
    for (QCheckBox* c : {drawMouse_, sendVoice_, fullFrame5s_, slideMode_})
        grid->addWidget(c, row++, 0, 1, 3);

    auto* switchGroup = new QGroupBox(QStringLiteral("交换机性能"));
    switchGroup->setObjectName(QStringLiteral("SwitchGroup"));
    compressMode_ = new QComboBox;
    compressMode_->setObjectName(QStringLiteral("CompressModeBox"));
    compressMode_->addItems({QStringLiteral("很好"), QStringLiteral("中等"), QStringLiteral("一般")});
    compressMode_->setToolTip(QStringLiteral("切换完成最好重新启动程序！"));
    (new QHBoxLayout(switchGroup))->addWidget(compressMode_);
    grid->addWidget(switchGroup, row++, 0, 1, 3);

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    // A placeholder range; BitBtn1Click sets the real one from geSpeed.
    progress_->setRange(0, 30);
    progress_->setValue(0);
    grid->addWidget(new QLabel(QStringLiteral("检测网络：")), row, 0);
    grid->addWidget(progress_, row++, 1, 1, 2);
    seed_ = readOnlyField("SeedEdit");
    grid->addWidget(new QLabel(QStringLiteral("种子机：")), row, 0);
    grid->addWidget(seed_, row++, 1, 1, 2);
    seed_->setToolTip(QStringLiteral("种子机最好是广播中最慢的一台计算机"));
    mode_ = readOnlyField("ModeEdit");
    mode_->setText(modeText);
    grid->addWidget(new QLabel(QStringLiteral("广播模式：")), row, 0);
    grid->addWidget(mode_, row++, 1, 1, 2);

    start_ = button("BitBtn1", "开始广播");
    save_ = button("BitBtn3", "保存设置值");
    abandon_ = button("BitBtn2", "放弃广播");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {start_, save_, abandon_})
        buttons->addWidget(b);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
    outer->addLayout(buttons);

    // The dialog's own countdown timer, separate from the broadcast's Timer1 that runs the start
    // sequence.
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, &TGuangbof::Timer1Timer);
    connect(start_, &QPushButton::clicked, this, &TGuangbof::BitBtn1Click);
    connect(save_, &QPushButton::clicked, this, &TGuangbof::BitBtn3Click);
    connect(abandon_, &QPushButton::clicked, this, &TGuangbof::BitBtn2Click);
}

void TGuangbof::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // FormActivate runs only on the first show, so showing the dialog again does not overwrite
    // values the user has edited.
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TGuangbof::FormActivate() {
    const BroadcastSettings s = BroadcastSettings::read(iniPath_);
    geSpeed_->setValue(s.geSpeed);
    faBaoSpeed_->setValue(s.FaBaoSpeed);
    slideMode_->setChecked(s.HuanDeng);
    // Set on the broadcast as soon as the file is read; startPressed later replaces it with the
    // checkbox state.
    broadcast_.SlideMode = s.HuanDeng;
    drawMouse_->setChecked(s.DrawMouse);
    sendVoice_->setChecked(s.Sendvoice);
    compressMode_->setCurrentIndex(s.CompressMode);
    // Shown one-based: seed index 4 displays "5", and a seed of -1 (no online seat) displays "0".
    seed_->setText(QString::number(broadcast_.SeedSeat + 1));
    seed_->setFocus();
}

// Reads six fields from the controls; every other field keeps the value a default
// BroadcastSettings has.
BroadcastSettings TGuangbof::settings() const {
    BroadcastSettings s;
    s.geSpeed = geSpeed_->value();
    s.FaBaoSpeed = faBaoSpeed_->value();
    s.HuanDeng = slideMode_->isChecked();
    s.DrawMouse = drawMouse_->isChecked();
    s.Sendvoice = sendVoice_->isChecked();
    s.CompressMode = compressMode_->currentIndex();
    return s;
}

void TGuangbof::BitBtn1Click() {
    // All three buttons are disabled so a second start, a save or an abandon cannot happen during
    // the countdown.
    for (QPushButton* b : {start_, save_, abandon_})
        b->setEnabled(false);
    const BroadcastSettings s = settings();
    broadcast_.startPressed(s, fullFrame5s_->isChecked());
    // Ten ticks per second at the timer's 100 ms interval, e.g. geSpeed 3 gives a maximum of 30
    // and accept after 3 s, before the broadcast's Timer1 fires at 4 s.
    progress_->setRange(0, s.geSpeed * 10);
    progress_->setValue(0);
    timer1_->start();
}

void TGuangbof::Timer1Timer() {
    progress_->setValue(progress_->value() + 1);
    // The value rises by one per tick, so equality is reached exactly after maximum ticks.
    if (progress_->value() == progress_->maximum()) {
        timer1_->stop();
        accept();
    }
}

void TGuangbof::BitBtn3Click() {
    // write returns an error text, empty on success; the seed field is stored as Latin-1 bytes.
    const QString failed = settings().write(iniPath_, seed_->text().toLatin1());
    if (!failed.isEmpty()) {
        dialogs_.error(failed);
        return;
    }
    dialogs_.message(QStringLiteral("广播设置保存成功！"));
}

void TGuangbof::BitBtn2Click() {
    // Rejecting leaves BroadcastRunning false unless a start was pressed before.
    reject();
}

} // namespace broadcast
