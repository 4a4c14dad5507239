/*
 * Implements the one-shot commands. Most check the selection, send one envelope to the selected
 * seats and confirm in a box, all through runGuarded. The constructor supplies defaults only for
 * localAddresses and start. An unset windowTitles hook therefore means NetMeeting is never found,
 * and an unset computerName hook means an empty name. File transfer writes the server's
 * configuration beside teacher.ini, starts the server, then tells every online seat the local
 * addresses.
 */
#include "OtherCommands.h"

#include "base/IniFile.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "protocol/LocalIpList.h"
#include "roster/StudentRoster.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace W = CommandWords;
using CommandEnvelope::build;
using Rule = ClassroomLinks::SelectionRule;

OtherCommands::OtherCommands(CommandContext& context, Platform platform)
    : context_(context), platform_(std::move(platform)) {
    if (!platform_.localAddresses) platform_.localAddresses = [] { return LocalIpList::addresses(); };
    if (!platform_.start)
        platform_.start = [](const QString& program) { QProcess::startDetached(program, {}); };
}

void OtherCommands::selectedCommand(const QByteArray& word, const QString& done) {
    runGuarded(context_.dialogs, [&] {
        if (!context_.links.RequireSelection(Rule::Any)) return;
        context_.links.SendToSelected(build(word));
        // An empty done skips the box, as the NetMeeting hang-up does.
        if (!done.isEmpty()) context_.dialogs.message(done);
    });
}

bool OtherCommands::netMeetingRunning() const {
    if (!platform_.windowTitles) return false;
    // Each title is cut to 254 characters before the case-sensitive search, so a match further in
    // is not counted.
    for (const QString& title : platform_.windowTitles())
        if (title.left(254).contains(QStringLiteral("NetMeeting"), Qt::CaseSensitive)) return true;
    return false;
}

void OtherCommands::MenuItem10Click() {
    runGuarded(context_.dialogs, [this] {
        if (!context_.links.RequireSelection(Rule::Any)) return;
        if (!netMeetingRunning()) {
            context_.dialogs.message(QStringLiteral("请先运行本机的NetMeeting,并设置为自动接收呼叫！"));
            return;
        }
        // The call payload is the console's computer name, empty when the hook is unset.
        const QByteArray name = platform_.computerName ? platform_.computerName() : QByteArray();
        context_.links.SendToSelected(build(W::CallMeeting(), name));
    });
}

void OtherCommands::MenuItem11Click() {
    selectedCommand(W::CloseMeeting(), {});
}

void OtherCommands::MenuItem16Click() {
    selectedCommand(W::FullScreenShare(), QStringLiteral("全屏显示共享的程序完成！"));
}

void OtherCommands::MenuItem32Click() {
    selectedCommand(W::Resolution640(), QStringLiteral("学生机640*480屏幕设置完成！"));
}

void OtherCommands::MenuItem33Click() {
    selectedCommand(W::Resolution800(), QStringLiteral("学生屏幕800*600完成！"));
}

QString OtherCommands::ftpFolder() const {
    // ftp sits in the folder of teacher.ini, e.g. C:/class/teacher.ini gives C:/class/ftp.
    return QFileInfo(context_.iniPath).absoluteDir().filePath(QStringLiteral("ftp"));
}

QString OtherCommands::writeFileServerConfig() const {
    const StudentRoster& roster = context_.roster;
    QList<IniFile::Entry> students;
    // The keys count from 1 while seats count from 0, so seat 0 is written as Student1 and IP1.
    for (int i = 1; i <= roster.seatCount(); ++i) {
        students << IniFile::Entry{"Student" + QByteArray::number(i), roster.info(i - 1).student};
        students << IniFile::Entry{"IP" + QByteArray::number(i), roster.info(i - 1).ip};
    }
    // Nothing is written if the folder cannot be made; the error names the path.
    if (!QDir().mkpath(ftpFolder())) return QStringLiteral("无法建立文件夹 %1").arg(ftpFolder());
    const IniFile ini(QDir(ftpFolder()).filePath(QStringLiteral("aftpsrv.ini")));
    // The short-circuit means a failed CLASS write skips the STUDENT section.
    if (!ini.writeString("CLASS", "StudentCount", QByteArray::number(roster.seatCount())) ||
        !ini.writeStrings("STUDENT", students))
        return QStringLiteral("文件传输设置无法写入：%1").arg(ini.lastError());
    return {};
}

void OtherCommands::MenuItem34Click() {
    runGuarded(context_.dialogs, [this] {
        // Without its configuration the server would serve the wrong class: stop here.
        const QString failed = writeFileServerConfig();
        if (!failed.isEmpty()) {
            context_.dialogs.error(failed);
            return;
        }
        platform_.start(QDir(ftpFolder()).filePath(QStringLiteral("ftpsrv")));
        // This goes to every online seat, whatever the selection, and no selection is required.
        context_.links.SendToOnline(build(W::FileTransfer(), LocalIpList::text(platform_.localAddresses())));
    });
}

void OtherCommands::MenuItem40Click() {
    runGuarded(context_.dialogs, [this] {
        // Roll call checks no selection and shows its success box after any send that does not
        // throw.
        context_.links.SendToSelected(build(W::RollCall()));
        context_.dialogs.information(QStringLiteral("学生点名信息发送成功！"), QStringLiteral("提示信息"));
    });
}

void OtherCommands::SkinButton2Click() {
    runGuarded(context_.dialogs, [this] {
        ClassroomLinks::LoopOptions o;
        // Uses the Pump1 pause between seats, not Sleep1.
        o.pause = ClassroomLinks::SeatPause::Pump1;
        context_.links.SendToSelected(build(W::NetworkRestore()), o);
        context_.dialogs.message(QStringLiteral("【启动网络还原】远程命令发送完成！"));
    });
}

void OtherCommands::SpeedButton10Click() {
    runGuarded(context_.dialogs, [this] {
        if (!context_.links.RequireSelection(Rule::Any)) return;
        StudentRoster& roster = context_.roster;
        // Only selected seats showing a raised hand change; every other icon is kept.
        for (int k = 0; k < roster.seatCount(); ++k)
            if (roster.isSelected(k) && roster.icon(k) == SeatIcon::HandRaised)
                roster.setIcon(k, SeatIcon::Online);
    });
}
