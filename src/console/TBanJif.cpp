/*
 * Builds the class-model dialog from a ClassModel and writes its edits back to the CLASS section
 * of the ini file in one atomic write. Twelve line edits (Edit1..Edit12) and two radio buttons
 * hold the values. Four buttons are wired to save, close, copy the whole ini file out as a .DAT
 * model, and overwrite the ini file with a chosen model. Every message and error goes through the
 * injected Dialogs, and each button's work runs under runGuarded. Nothing here updates the
 * in-memory model, so saved or imported values take effect only after a restart.
 */
#include "TBanJif.h"

#include "base/Gbk.h"
#include "base/IniFile.h"
#include "base/TeacherError.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"

#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The same file filter serves both the save-as and the import file dialogs.
const QString kFilter = QStringLiteral("班级模型(*.DAT)");

// The model keeps its text fields as GBK bytes; the edits show them converted to Unicode.
QString u(const QByteArray& gbkText) {
    return gbk::toUnicode(gbkText);
}

} // namespace

TBanJif::TBanJif(const ClassModel& model, QString iniPath, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), iniPath_(std::move(iniPath)), dialogs_(dialogs) {
    setObjectName(QStringLiteral("TBanJif"));
    setWindowTitle(QStringLiteral("班级模型"));
    // edits_ is indexed from 0 while edit(n) counts from 1, so Edit1 is edits_[0].
    for (int i = 0; i < 12; ++i) {
        edits_[size_t(i)] = new QLineEdit(this);
        edits_[size_t(i)]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
    }
    // Edit12 is the password field, so its text is masked while typed.
    edit(12)->setEchoMode(QLineEdit::Password);
    // The mask is "*" whatever the platform style would draw.
    edit(12)->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edit(7)->setToolTip(QStringLiteral("每帧延时：一般为1，无盘98为300"));
    edit(12)->setToolTip(QStringLiteral("当学生机较快可调节此参数"));
    edit(8)->setToolTip(QStringLiteral("每行图标数：宽屏幕(如1920×1080)可加大此值，一行显示更多学生"));

    auto* classBox = new QGroupBox(QStringLiteral("班级信息"), this);
    auto* classForm = new QFormLayout(classBox);
    const char* classLabels[] = {"学校名称：", "授课教师：", "班级：", "课程："};
    for (int i = 0; i < 4; ++i)
        classForm->addRow(QString::fromUtf8(classLabels[i]), edit(i + 1));

    auto* systemBox = new QGroupBox(QStringLiteral("系统设置"), this);
    auto* systemForm = new QFormLayout(systemBox);
    systemForm->addRow(QStringLiteral("学生数："), edit(5));
    systemForm->addRow(QStringLiteral("循环监看时间："), edit(6));
    auto* delayLabel = new QLabel(QStringLiteral("学生发送\r\n数据包延时："), systemBox);
    delayLabel->setToolTip(QStringLiteral("当学生机较快可调节此参数"));
    systemForm->addRow(delayLabel, edit(7));
    systemForm->addRow(QStringLiteral("口令："), edit(12));

    auto* iconBox = new QGroupBox(QStringLiteral("图标排列"), this);
    auto* iconForm = new QFormLayout(iconBox);
    const char* iconLabels[] = {"列数：", "图标宽：", "左右间隔：", "上下间隔："};
    for (int i = 0; i < 4; ++i)
        iconForm->addRow(QString::fromUtf8(iconLabels[i]), edit(i + 8));

    radioGroup_ = new QGroupBox(QStringLiteral("学生IP地址"), this);
    radioGroup_->setObjectName(QStringLiteral("RadioGroup1"));
    radioGroup_->setToolTip(QStringLiteral("注意:如果使用动态IP登陆,60台计算机登陆时间大约需要等待13秒!"));
    auto* radioLayout = new QVBoxLayout(radioGroup_);
    radios_[0] = new QRadioButton(QStringLiteral("固定IP地址"), radioGroup_);
    radios_[1] = new QRadioButton(QStringLiteral("动态IP地址"), radioGroup_);
    // Both radios share radioGroup_ as parent, so Qt's auto-exclusion lets at most one of them be
    // checked.
    for (QRadioButton* r : radios_)
        radioLayout->addWidget(r);

    auto* buttons = new QHBoxLayout;
    const char* captions[] = {"确定", "关闭", "另存", "导入"};
    QPushButton* bitBtn[4];
    for (int i = 0; i < 4; ++i) {
        bitBtn[i] = new QPushButton(QString::fromUtf8(captions[i]), this);
        bitBtn[i]->setObjectName(QStringLiteral("BitBtn%1").arg(i + 1));
    }
    // Enter in any field triggers the save button.
    bitBtn[0]->setDefault(true);
    // The layout order differs from the creation order: save, save-as, import, then close last.
    for (int i : {0, 2, 3, 1})
        buttons->addWidget(bitBtn[i]);
    connect(bitBtn[0], &QPushButton::clicked, this, &TBanJif::BitBtn1Click);
    connect(bitBtn[1], &QPushButton::clicked, this, &TBanJif::BitBtn2Click);
    connect(bitBtn[2], &QPushButton::clicked, this, &TBanJif::BitBtn3Click);
    connect(bitBtn[3], &QPushButton::clicked, this, &TBanJif::BitBtn4Click);

    auto* grid = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(classBox);
    left->addWidget(radioGroup_);
    auto* right = new QVBoxLayout;
    right->addWidget(systemBox);
    right->addWidget(iconBox);
    grid->addLayout(left);
    grid->addLayout(right);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons);

    // Filled from memory; the packet delay and the password are not shown.
    edit(1)->setText(u(model.schoolName));
    edit(2)->setText(u(model.teacherName));
    edit(3)->setText(u(model.className));
    edit(4)->setText(u(model.courseName));
    edit(5)->setText(QString::number(model.seatCount));
    edit(6)->setText(QString::number(model.repeatTime));
    edit(8)->setText(QString::number(model.llie));
    edit(9)->setText(QString::number(model.lkuan));
    edit(10)->setText(QString::number(model.ljian1));
    edit(11)->setText(QString::number(model.ljian2));
    bool ok = false;
    // Example: ipMode "1" checks the dynamic-address radio. A non-numeric value gives -1, which
    // leaves both radios unchecked, since neither starts checked.
    const int ipIndex = model.ipMode.toInt(&ok);
    setIpItemIndex(ok ? ipIndex : -1);
}

// Returns the position of the checked radio, or -1 when neither is checked.
int TBanJif::ipItemIndex() const {
    for (int i = 0; i < 2; ++i)
        if (radios_[size_t(i)]->isChecked()) return i;
    return -1;
}

// Checks only the radio whose position equals index; other values check none of them.
void TBanJif::setIpItemIndex(int index) {
    for (int i = 0; i < 2; ++i)
        radios_[size_t(i)]->setChecked(i == index);
}

// save is handed to runGuarded, so the TeacherError it throws for a non-numeric student count
// leaves through runGuarded rather than out of the slot.
void TBanJif::BitBtn1Click() {
    runGuarded(dialogs_, [this] { save(); });
}

// Validates the student count first, then converts every edit to trimmed GBK bytes and writes them
// under their ini keys. Example: "abc" throws "'abc' is not a valid integer value", while "120"
// shows the over-100 message and closes the dialog without writing.
void TBanJif::save() {
    bool ok = false;
    const QString countText = edit(5)->text().trimmed();
    const int count = countText.toInt(&ok);
    if (!ok) throw TeacherError(("'" + countText + "' is not a valid integer value").toStdString());
    if (count > 100) {
        dialogs_.message(QStringLiteral("学生数不能大于100！"));
        reject();
        return;
    }
    auto value = [this](int n) { return gbk::trim(gbk::fromUnicode(edit(n)->text())); };
    // IP stores the radio position as text, so it is "-1" when no radio is checked.
    const QList<IniFile::Entry> entries{
        {"School_name", value(1)},
        {"Teacher_name", value(2)},
        {"Class_name", value(3)},
        {"Course_name", value(4)},
        {"student_count", value(5)},
        {"RepeatTime", value(6)},
        {"StudentTime", value(7)},
        {"llie", value(8)},
        {"lkuan", value(9)},
        {"ljian1", value(10)},
        {"ljian2", value(11)},
        {"password", value(12)},
        {"IP", QByteArray::number(ipItemIndex())},
    };
    // One atomic write: either every key is saved or the file stays as it was.
    const IniFile ini(iniPath_);
    // On a failed write the dialog stays open, so the teacher can correct the problem and press
    // save again.
    if (!ini.writeStrings("CLASS", entries)) {
        dialogs_.error(QStringLiteral("保存失败：") + ini.lastError());
        return;
    }
    // A message reminds the teacher that the new values apply only after a restart, because the
    // running model is not touched.
    dialogs_.message(QStringLiteral("修改成功！重新启动程序后生效！"));
    accept();
}

void TBanJif::BitBtn2Click() {
    reject();
}

// Copies the ini file's bytes unchanged to the chosen .DAT file. An empty file name means the
// teacher cancelled, and nothing is written.
void TBanJif::BitBtn3Click() {
    runGuarded(dialogs_, [this] {
        const QString target =
            dialogs_.saveFileName(QStringLiteral("另存班级模型"), kFilter, QStringLiteral("DAT"));
        if (target.isEmpty()) return;
        QFile source(iniPath_);
        if (!source.open(QIODevice::ReadOnly)) {
            dialogs_.error(QStringLiteral("另存失败：") + source.errorString());
            return;
        }
        const QString failed = writeFileAtomically(target, source.readAll());
        if (!failed.isEmpty()) dialogs_.error(QStringLiteral("另存失败：") + failed);
    });
}

// Replaces the ini file with the chosen file's bytes in one atomic write, without checking their
// content. The open dialog keeps showing the old values.
void TBanJif::BitBtn4Click() {
    runGuarded(dialogs_, [this] {
        const QString source = dialogs_.openFileName(QStringLiteral("导入班级模型"), kFilter);
        if (source.isEmpty()) return;
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly)) {
            dialogs_.error(QStringLiteral("导入失败：") + f.errorString());
            return;
        }
        const QString failed = writeFileAtomically(iniPath_, f.readAll());
        if (!failed.isEmpty()) {
            dialogs_.error(QStringLiteral("导入失败：") + failed);
            return;
        }
        dialogs_.message(QStringLiteral("导入成功！重新启动程序后生效！"));
    });
}
