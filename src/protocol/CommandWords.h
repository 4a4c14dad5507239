#pragma once
// The catalogue: every command word the console sends and every reply word it
// recognises, as GBK bytes. Function-local statics, so they are safe to use
// from any static initialiser.
#include <QByteArray>
#include <QList>

namespace CommandWords {

// Commands sent by the console.
const QByteArray& Relogin();              // 全登 (broadcast)
const QByteArray& StopAnnouncing();       // 停止 + upper-cased computer name (broadcast)
const QByteArray& LockStudent();          // 锁定学生 + message
const QByteArray& TimedLock();            // 定时锁定 + minutes + message (also a reply)
const QByteArray& UnlockStudent();        // 解锁学生
const QByteArray& TeacherNotice();        // 教师公告 + text
const QByteArray& DesktopLock();          // 桌面锁定
const QByteArray& DesktopUnlock();        // 桌面解锁
const QByteArray& ShutDown();             // 关闭系统
const QByteArray& TimedShutdown();        // 定时关机 + minutes
const QByteArray& Restart();              // 重新启动
const QByteArray& TimedRestart();         // 定时重启 + minutes
const QByteArray& CancelTimer();          // 解除定时
const QByteArray& LeaveClassroom();       // 退出教室
const QByteArray& LogOff();               // 注销系统
const QByteArray& RemoteCommand();        // 远程命令 + program#folder
const QByteArray& ListProcesses();        // 查看进程 (also the reply)
const QByteArray& CloseProcess();         // 关闭进程 + line
const QByteArray& CloseWindowClass();     // 关闭类 + class name
const QByteArray& GroupDiscussion();      // 分组讨论 + members
const QByteArray& EndDiscussion();        // 关闭讨论
const QByteArray& CinemaPrepare();        // 网上影院
const QByteArray& CinemaFromCd();         // 调用影院
const QByteArray& CinemaOpen();           // 打开影院 + UNC path
const QByteArray& CinemaPlay();           // 播放影院 + count
const QByteArray& CinemaPause();          // 暂停影院
const QByteArray& CinemaResume();         // 继续影院
const QByteArray& CinemaStop();           // 停止影院
const QByteArray& CinemaQuit();           // 退出影院
const QByteArray& CinemaSeek();           // 影院起点 + position
const QByteArray& CallMeeting();          // 呼叫会议 + computer name
const QByteArray& CloseMeeting();         // 关闭会议
const QByteArray& FullScreenShare();      // 全屏广播
const QByteArray& Resolution640();        // 640*480
const QByteArray& Resolution800();        // 800*600
const QByteArray& FileTransfer();         // 文件传输 + IP list
const QByteArray& RollCall();             // 学生点名 (also the reply)
const QByteArray& NetworkRestore();       // 网络还原
const QByteArray& VoiceBroadcastCd();     // 语音广播
const QByteArray& VoiceBroadcastNormal(); // 广播语音
const QByteArray& VoiceNormalStop();      // 语音停止
const QByteArray& VoiceStop();            // 停止语音
const QByteArray& Intercom();             // 语音对讲 + IP list
const QByteArray& IntercomRelay();        // 语音转播
const QByteArray& IntercomStop();         // 停止对讲
const QByteArray& MicrophoneToggle();     // 关闭话筒
const QByteArray& ScreenBroadcast();      // 屏幕广播
const QByteArray& StartScreen();          // 开始屏幕 + options
const QByteArray& BroadcastSeed();        // 广播种子
const QByteArray& ScreenToAll();          // 屏广
const QByteArray& StopScreenToAll();      // 停广
const QByteArray& StopBroadcast();        // 停止广播
const QByteArray& PauseService();         // 暂停服务
const QByteArray& ResumeService();        // 恢复服务
const QByteArray& SingleFrame();          // 单帧
const QByteArray& FrameEnd();             // 单帧结束 (also an inbox datagram)
const QByteArray& Coordinates();          // 坐标 + header
const QByteArray& Seed();                 // 种子 (also the inbox seed query)
const QByteArray& ClientSeed();           // 客户种子 + name
const QByteArray& Pointer();              // 鼠标 + report
const QByteArray& ChunkReceived();        // 收完
const QByteArray& Continue();             // 继续
const QByteArray& ScreenMonitor();        // 屏幕监看 (also the reply)
const QByteArray& MonitorNext();          // 开始监看
const QByteArray& MonitorEnd();           // 结束监看
const QByteArray& RemoteTutoring();       // 遥控辅导
const QByteArray& Demonstration();        // 示范教学
const QByteArray& StopDemonstration();    // 停止示范
const QByteArray& HandRegistered();       // 举手注册

// Replies recognised by the console (besides those above).
const QByteArray& RaiseHand();         // 电子举手 + IP
const QByteArray& ScreenLength();      // 屏幕长度 + count
const QByteArray& LoginRequest();      // 我要登陆 + IP kvtqpm name qpmkvt MAC
const QByteArray& BroadcastReceived(); // 广播收完
const QByteArray& ContinueBroadcast(); // 继续广播
const QByteArray& NameOpen();          // "kvtqpm"
const QByteArray& NameClose();         // "qpmkvt"

// The fixed lock text sent to a locked seat that reconnects.
const QByteArray& RestartLockText(); // 请不要故意重启电脑！

// Every word of the catalogue above, in its order.
QList<QByteArray> all();

} // namespace CommandWords
