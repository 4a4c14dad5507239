#pragma once
// Shutdown, restart (at once or timed), cancelling a timer, ending the
// StudentAgent, and waking switched-off seats over the network. Windows
// TGuanjif and TChongQif. Entry points are the main window's handlers and
// show every error in a box; the commands below throw on a failed send.
#include "CommandContext.h"
#include "roster/SeatIcon.h"

#include <QByteArray>

class TEventSocket;

class PowerCommands {
public:
    explicit PowerCommands(CommandContext& context);
    ~PowerCommands();

    void SpeedButton9Click();  // "关闭电脑": the shutdown window
    void MenuItem36Click();    // "重新启动电脑(&C)": the restart window
    void MenuItem35Click();    // "强制退出网络教室(&Q)"
    void SpeedButton13Click(); // "远程开机"

    // Immediate: selected seats not Offline; shutdown also closes the links.
    int shutDownNow();
    int restartNow();
    // Timed: selected seats whose icon is exactly Online.
    int timedShutdown(const QByteArray& minutesField);
    int timedRestart(const QByteArray& minutesField);
    // "解除定时" to the selected seats whose icon is `scheduled`; they go Online.
    int cancelTimer(SeatIcon scheduled);
    int forceQuit();
    // One magic packet per selected Offline seat, in seat order. Throws at a
    // seat whose MAC text is not hexadecimal (the later seats get nothing).
    int wake();

    // The wake-on-LAN socket, opened on first use and kept open.
    TEventSocket& KJWSocket() { return *kjw_; }
    CommandContext& context() { return context_; }

private:
    int immediate(const QByteArray& word, bool closeLink);
    int timed(const QByteArray& word, const QByteArray& minutesField, SeatIcon scheduled);
    CommandContext& context_;
    TEventSocket* kjw_;
};
