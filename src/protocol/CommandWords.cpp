/*
 * Defines each command word as a function that returns a GBK byte string built on its first call,
 * and lists every such function in a registry that all() reads. Each macro use also defines a bool
 * whose initializer appends the function, so listing happens during static initialization of this
 * file, in definition order. The registry is itself a function-local static, so it exists before
 * the first of those initializers runs. all() copies the current list of strings on every call.
 */
#include "CommandWords.h"

#include "base/Gbk.h"

#include <vector>

namespace CommandWords {

using gbk::operator""_gbk;

namespace {
// A plain namespace-scope vector could still be unconstructed when the first listing flag runs;
// inside the function it is built on the first push.
std::vector<const QByteArray& (*)()>& registry() {
    static std::vector<const QByteArray& (*)()> words;
    return words;
}
} // namespace

// Each word also enters the list that all() reads.
#define TEACHER_WORD(name, text)                                                                             \
    const QByteArray& name() {                                                                               \
        static const QByteArray w = text;                                                                    \
        return w;                                                                                            \
    }                                                                                                        \
    [[maybe_unused]] const bool name##Listed = (registry().push_back(&name), true);

// One line per word, and its position is its place in all(). Two-character words are four GBK
// bytes and startsWithWord compares bytes. So a body starting with a longer word such as
// StopBroadcast or StopDemonstration also starts with StopAnnouncing, and 单帧结束 starts with 单帧.
TEACHER_WORD(Relogin, "全登"_gbk)
TEACHER_WORD(StopAnnouncing, "停止"_gbk)
TEACHER_WORD(LockStudent, "锁定学生"_gbk)
TEACHER_WORD(TimedLock, "定时锁定"_gbk)
TEACHER_WORD(UnlockStudent, "解锁学生"_gbk)
TEACHER_WORD(TeacherNotice, "教师公告"_gbk)
TEACHER_WORD(DesktopLock, "桌面锁定"_gbk)
TEACHER_WORD(DesktopUnlock, "桌面解锁"_gbk)
TEACHER_WORD(ShutDown, "关闭系统"_gbk)
TEACHER_WORD(TimedShutdown, "定时关机"_gbk)
TEACHER_WORD(Restart, "重新启动"_gbk)
TEACHER_WORD(TimedRestart, "定时重启"_gbk)
TEACHER_WORD(CancelTimer, "解除定时"_gbk)
TEACHER_WORD(LeaveClassroom, "退出教室"_gbk)
TEACHER_WORD(LogOff, "注销系统"_gbk)
TEACHER_WORD(RemoteCommand, "远程命令"_gbk)
TEACHER_WORD(ListProcesses, "查看进程"_gbk)
TEACHER_WORD(CloseProcess, "关闭进程"_gbk)
TEACHER_WORD(CloseWindowClass, "关闭类"_gbk)
TEACHER_WORD(GroupDiscussion, "分组讨论"_gbk)
TEACHER_WORD(EndDiscussion, "关闭讨论"_gbk)
TEACHER_WORD(CinemaPrepare, "网上影院"_gbk)
TEACHER_WORD(CinemaFromCd, "调用影院"_gbk)
TEACHER_WORD(CinemaOpen, "打开影院"_gbk)
TEACHER_WORD(CinemaPlay, "播放影院"_gbk)
TEACHER_WORD(CinemaPause, "暂停影院"_gbk)
TEACHER_WORD(CinemaResume, "继续影院"_gbk)
TEACHER_WORD(CinemaStop, "停止影院"_gbk)
TEACHER_WORD(CinemaQuit, "退出影院"_gbk)
TEACHER_WORD(CinemaSeek, "影院起点"_gbk)
TEACHER_WORD(CallMeeting, "呼叫会议"_gbk)
TEACHER_WORD(CloseMeeting, "关闭会议"_gbk)
TEACHER_WORD(FullScreenShare, "全屏广播"_gbk)
TEACHER_WORD(Resolution640, QByteArrayLiteral("640*480"))
TEACHER_WORD(Resolution800, QByteArrayLiteral("800*600"))
TEACHER_WORD(FileTransfer, "文件传输"_gbk)
TEACHER_WORD(RollCall, "学生点名"_gbk)
TEACHER_WORD(NetworkRestore, "网络还原"_gbk)
TEACHER_WORD(VoiceBroadcastCd, "语音广播"_gbk)
TEACHER_WORD(VoiceBroadcastNormal, "广播语音"_gbk)
TEACHER_WORD(VoiceNormalStop, "语音停止"_gbk)
TEACHER_WORD(VoiceStop, "停止语音"_gbk)
TEACHER_WORD(Intercom, "语音对讲"_gbk)
TEACHER_WORD(IntercomRelay, "语音转播"_gbk)
TEACHER_WORD(IntercomStop, "停止对讲"_gbk)
TEACHER_WORD(MicrophoneToggle, "关闭话筒"_gbk)
TEACHER_WORD(ScreenBroadcast, "屏幕广播"_gbk)
TEACHER_WORD(StartScreen, "开始屏幕"_gbk)
TEACHER_WORD(BroadcastSeed, "广播种子"_gbk)
TEACHER_WORD(ScreenToAll, "屏广"_gbk)
TEACHER_WORD(StopScreenToAll, "停广"_gbk)
TEACHER_WORD(StopBroadcast, "停止广播"_gbk)
TEACHER_WORD(PauseService, "暂停服务"_gbk)
TEACHER_WORD(ResumeService, "恢复服务"_gbk)
TEACHER_WORD(SingleFrame, "单帧"_gbk)
TEACHER_WORD(FrameEnd, "单帧结束"_gbk)
TEACHER_WORD(Coordinates, "坐标"_gbk)
TEACHER_WORD(Seed, "种子"_gbk)
TEACHER_WORD(ClientSeed, "客户种子"_gbk)
TEACHER_WORD(Pointer, "鼠标"_gbk)
TEACHER_WORD(ChunkReceived, "收完"_gbk)
TEACHER_WORD(Continue, "继续"_gbk)
TEACHER_WORD(ScreenMonitor, "屏幕监看"_gbk)
TEACHER_WORD(MonitorNext, "开始监看"_gbk)
TEACHER_WORD(MonitorEnd, "结束监看"_gbk)
TEACHER_WORD(RemoteTutoring, "遥控辅导"_gbk)
TEACHER_WORD(Demonstration, "示范教学"_gbk)
TEACHER_WORD(StopDemonstration, "停止示范"_gbk)
TEACHER_WORD(HandRegistered, "举手注册"_gbk)
TEACHER_WORD(RaiseHand, "电子举手"_gbk)
TEACHER_WORD(ScreenLength, "屏幕长度"_gbk)
TEACHER_WORD(LoginRequest, "我要登陆"_gbk)
TEACHER_WORD(BroadcastReceived, "广播收完"_gbk)
TEACHER_WORD(ContinueBroadcast, "继续广播"_gbk)
TEACHER_WORD(NameOpen, QByteArrayLiteral("kvtqpm"))
TEACHER_WORD(NameClose, QByteArrayLiteral("qpmkvt"))
TEACHER_WORD(RestartLockText, "请不要故意重启电脑！"_gbk)

#undef TEACHER_WORD

QList<QByteArray> all() {
    // Calling each function builds any word not used yet. The result follows registry order, which
    // is the order of the lines above.
    QList<QByteArray> out;
    for (auto word : registry())
        out << word();
    return out;
}

} // namespace CommandWords
