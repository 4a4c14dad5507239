#pragma once
// The remaining one-shot commands: NetMeeting call and hang-up, full-screen
// shared program, the two student resolutions, file transfer through the
// outside file server ftp/ftpsrv, roll call, network restore and clearing
// raised hands. Entry points are the main window's handlers and show every
// error in a box. Main thread only.
#include "CommandContext.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <functional>

class OtherCommands {
public:
    // Platform seams; main() fills them with the real ones, tests with fakes.
    struct Platform {
        std::function<QStringList()> windowTitles;           // titles of the top-level windows
        std::function<QByteArray()> computerName;            // LocalComputerName
        std::function<QList<QHostAddress>()> localAddresses; // default: LocalIpList::addresses
        std::function<void(const QString& program)> start;   // default: started detached, not watched
    };
    OtherCommands(CommandContext& context, Platform platform);

    void MenuItem10Click();    // "远程呼叫NetMeeting"
    void MenuItem11Click();    // "远程关闭NetMeeting"
    void MenuItem16Click();    // "全屏共享的程序"
    void MenuItem32Click();    // "640*480"
    void MenuItem33Click();    // "800*600"
    void MenuItem34Click();    // "文件-发送/接收(&T)"
    void MenuItem40Click();    // "学生点名"
    void SkinButton2Click();   // "启动网络还原"
    void SpeedButton10Click(); // "取消举手"

    // True when a top-level window title (its first 254 characters) holds "NetMeeting".
    bool netMeetingRunning() const;
    // Writes ftp/aftpsrv.ini for the file server; an error text, empty on success.
    QString writeFileServerConfig() const;
    QString ftpFolder() const;

private:
    void selectedCommand(const QByteArray& word, const QString& done);
    CommandContext& context_;
    Platform platform_;
};
