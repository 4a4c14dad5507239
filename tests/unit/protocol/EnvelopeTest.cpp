#include "base/Gbk.h"
#include "base/TeacherError.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "protocol/InboxDatagram.h"
#include "protocol/StudentReply.h"

#include <gtest/gtest.h>

using gbk::operator""_gbk;
namespace W = CommandWords;
using CommandEnvelope::build;

TEST(Envelope, BuildsPrefixWordAndArgumentWithoutFraming) {
    EXPECT_EQ(build(W::UnlockStudent()).size(), 18);
    EXPECT_EQ(build(W::UnlockStudent()), QByteArray("/*kvt*/:\r\n") + "解锁学生"_gbk);
    EXPECT_EQ(build(W::LockStudent(), W::RestartLockText()),
              QByteArray("/*kvt*/:\r\n") + "锁定学生请不要故意重启电脑！"_gbk);
    EXPECT_EQ(CommandEnvelope::argument(build(W::TeacherNotice(), "abc")), "abc");
    EXPECT_EQ(CommandEnvelope::argument(build(W::TeacherNotice())), "");
}

// Every word of the catalogue against its GBK code written out by hand, so a
// wrong character (登录 for 登陆) or a broken converter shows up here.
TEST(Envelope, CatalogueWordsAreTheirGbkBytes) {
    struct Case {
        const QByteArray& word;
        const char* hex;
    };
    const Case cases[] = {
        {W::Relogin(), "c8abb5c7"},                                         // 全登
        {W::StopAnnouncing(), "cda3d6b9"},                                  // 停止
        {W::LockStudent(), "cbf8b6a8d1a7c9fa"},                             // 锁定学生
        {W::TimedLock(), "b6a8cab1cbf8b6a8"},                               // 定时锁定
        {W::UnlockStudent(), "bde2cbf8d1a7c9fa"},                           // 解锁学生
        {W::TeacherNotice(), "bdcccaa6b9abb8e6"},                           // 教师公告
        {W::DesktopLock(), "d7c0c3e6cbf8b6a8"},                             // 桌面锁定
        {W::DesktopUnlock(), "d7c0c3e6bde2cbf8"},                           // 桌面解锁
        {W::ShutDown(), "b9d8b1d5cfb5cdb3"},                                // 关闭系统
        {W::TimedShutdown(), "b6a8cab1b9d8bbfa"},                           // 定时关机
        {W::Restart(), "d6d8d0c2c6f4b6af"},                                 // 重新启动
        {W::TimedRestart(), "b6a8cab1d6d8c6f4"},                            // 定时重启
        {W::CancelTimer(), "bde2b3fdb6a8cab1"},                             // 解除定时
        {W::LeaveClassroom(), "cdcbb3f6bdcccad2"},                          // 退出教室
        {W::LogOff(), "d7a2cffacfb5cdb3"},                                  // 注销系统
        {W::RemoteCommand(), "d4b6b3ccc3fcc1ee"},                           // 远程命令
        {W::ListProcesses(), "b2e9bfb4bdf8b3cc"},                           // 查看进程
        {W::CloseProcess(), "b9d8b1d5bdf8b3cc"},                            // 关闭进程
        {W::CloseWindowClass(), "b9d8b1d5c0e0"},                            // 关闭类
        {W::GroupDiscussion(), "b7d6d7e9ccd6c2db"},                         // 分组讨论
        {W::EndDiscussion(), "b9d8b1d5ccd6c2db"},                           // 关闭讨论
        {W::CinemaPrepare(), "cdf8c9cfd3b0d4ba"},                           // 网上影院
        {W::CinemaFromCd(), "b5f7d3c3d3b0d4ba"},                            // 调用影院
        {W::CinemaOpen(), "b4f2bfaad3b0d4ba"},                              // 打开影院
        {W::CinemaPlay(), "b2a5b7c5d3b0d4ba"},                              // 播放影院
        {W::CinemaPause(), "d4ddcda3d3b0d4ba"},                             // 暂停影院
        {W::CinemaResume(), "bcccd0f8d3b0d4ba"},                            // 继续影院
        {W::CinemaStop(), "cda3d6b9d3b0d4ba"},                              // 停止影院
        {W::CinemaQuit(), "cdcbb3f6d3b0d4ba"},                              // 退出影院
        {W::CinemaSeek(), "d3b0d4bac6f0b5e3"},                              // 影院起点
        {W::CallMeeting(), "baf4bdd0bbe1d2e9"},                             // 呼叫会议
        {W::CloseMeeting(), "b9d8b1d5bbe1d2e9"},                            // 关闭会议
        {W::FullScreenShare(), "c8abc6c1b9e3b2a5"},                         // 全屏广播
        {W::Resolution640(), "3634302a343830"},                             // 640*480
        {W::Resolution800(), "3830302a363030"},                             // 800*600
        {W::FileTransfer(), "cec4bcfeb4abcae4"},                            // 文件传输
        {W::RollCall(), "d1a7c9fab5e3c3fb"},                                // 学生点名
        {W::NetworkRestore(), "cdf8c2e7bbb9d4ad"},                          // 网络还原
        {W::VoiceBroadcastCd(), "d3efd2f4b9e3b2a5"},                        // 语音广播
        {W::VoiceBroadcastNormal(), "b9e3b2a5d3efd2f4"},                    // 广播语音
        {W::VoiceNormalStop(), "d3efd2f4cda3d6b9"},                         // 语音停止
        {W::VoiceStop(), "cda3d6b9d3efd2f4"},                               // 停止语音
        {W::Intercom(), "d3efd2f4b6d4bdb2"},                                // 语音对讲
        {W::IntercomRelay(), "d3efd2f4d7aab2a5"},                           // 语音转播
        {W::IntercomStop(), "cda3d6b9b6d4bdb2"},                            // 停止对讲
        {W::MicrophoneToggle(), "b9d8b1d5bbb0cdb2"},                        // 关闭话筒
        {W::ScreenBroadcast(), "c6c1c4bbb9e3b2a5"},                         // 屏幕广播
        {W::StartScreen(), "bfaacabcc6c1c4bb"},                             // 开始屏幕
        {W::BroadcastSeed(), "b9e3b2a5d6d6d7d3"},                           // 广播种子
        {W::ScreenToAll(), "c6c1b9e3"},                                     // 屏广
        {W::StopScreenToAll(), "cda3b9e3"},                                 // 停广
        {W::StopBroadcast(), "cda3d6b9b9e3b2a5"},                           // 停止广播
        {W::PauseService(), "d4ddcda3b7fecef1"},                            // 暂停服务
        {W::ResumeService(), "bbd6b8b4b7fecef1"},                           // 恢复服务
        {W::SingleFrame(), "b5a5d6a1"},                                     // 单帧
        {W::FrameEnd(), "b5a5d6a1bde1caf8"},                                // 单帧结束
        {W::Coordinates(), "d7f8b1ea"},                                     // 坐标
        {W::Seed(), "d6d6d7d3"},                                            // 种子
        {W::ClientSeed(), "bfcdbba7d6d6d7d3"},                              // 客户种子
        {W::Pointer(), "caf3b1ea"},                                         // 鼠标
        {W::ChunkReceived(), "cad5cdea"},                                   // 收完
        {W::Continue(), "bcccd0f8"},                                        // 继续
        {W::ScreenMonitor(), "c6c1c4bbbce0bfb4"},                           // 屏幕监看
        {W::MonitorNext(), "bfaacabcbce0bfb4"},                             // 开始监看
        {W::MonitorEnd(), "bde1caf8bce0bfb4"},                              // 结束监看
        {W::RemoteTutoring(), "d2a3bfd8b8a8b5bc"},                          // 遥控辅导
        {W::Demonstration(), "cabeb7b6bdccd1a7"},                           // 示范教学
        {W::StopDemonstration(), "cda3d6b9cabeb7b6"},                       // 停止示范
        {W::HandRegistered(), "bed9cad6d7a2b2e1"},                          // 举手注册
        {W::RaiseHand(), "b5e7d7d3bed9cad6"},                               // 电子举手
        {W::ScreenLength(), "c6c1c4bbb3a4b6c8"},                            // 屏幕长度
        {W::LoginRequest(), "ced2d2aab5c7c2bd"},                            // 我要登陆
        {W::BroadcastReceived(), "b9e3b2a5cad5cdea"},                       // 广播收完
        {W::ContinueBroadcast(), "bcccd0f8b9e3b2a5"},                       // 继续广播
        {W::NameOpen(), "6b767471706d"},                                    // kvtqpm
        {W::NameClose(), "71706d6b7674"},                                   // qpmkvt
        {W::RestartLockText(), "c7ebb2bbd2aab9cad2e2d6d8c6f4b5e7c4d4a3a1"}, // 请不要故意重启电脑！
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.word.toHex(), QByteArray(c.hex)) << gbk::toUnicode(c.word).toStdString();
}

TEST(StudentReplyParse, DispatchTable) {
    const QByteArray P = CommandEnvelope::Prefix();
    using K = StudentReply::Kind;
    struct Case {
        QByteArray message;
        K kind;
        QByteArray ip, text;
    };
    const Case cases[] = {
        {P + "电子举手10.0.0.5"_gbk, K::RaiseHand, "10.0.0.5", ""},
        {P + "10.0.0.12学生点名张三"_gbk, K::RollCall, "10.0.0.12", "张三"_gbk},
        // A process list naming the roll-call word is taken for a roll call (that test comes first).
        {P + "查看进程a.exe学生点名b"_gbk, K::RollCall, "查看进程a.exe"_gbk, "b"},
        {P + "屏幕监看123"_gbk, K::ScreenPicture, "", "123"},
        {P + "定时锁定pc01"_gbk, K::TimedLock, "", "pc01"},
        {P + "屏幕长度77"_gbk, K::FrameLength, "", "77"},
        {"电子举手10.0.0.5"_gbk, K::Ignored, "", ""},                     // no prefix
        {QByteArray("/*kvt*/:\n") + "电子举手1"_gbk, K::Ignored, "", ""}, // damaged prefix
        {P + "电子举"_gbk, K::Ignored, "", ""},                           // word cut short (split segment)
        {P, K::Ignored, "", ""},
        {QByteArray(), K::Ignored, "", ""},
        {P + "\xff\xfe\x80garbage", K::Ignored, "", ""},
    };
    for (const Case& c : cases) {
        const StudentReply r = StudentReply::parse(c.message);
        EXPECT_EQ(int(r.kind), int(c.kind)) << c.message.toHex().toStdString();
        EXPECT_EQ(r.ip, c.ip) << c.message.toHex().toStdString();
        EXPECT_EQ(r.text, c.text) << c.message.toHex().toStdString();
    }
}

TEST(StudentReplyParse, ProcessListLinesEndInCrLfCrOrLf) {
    const std::pair<QByteArray, QList<QByteArray>> cases[] = {
        {"a.exe\r\nb.exe\r\n\r\nc.exe\r\n", {"a.exe", "b.exe", "", "c.exe"}},
        {"a.exe\rb.exe\rc.exe", {"a.exe", "b.exe", "c.exe"}},
        {"a.exe\nb.exe\n", {"a.exe", "b.exe"}},
        {"a\r\rb\n\r\nc\n\rd", {"a", "", "b", "", "c", "", "d"}},
        {"", {}},
        {"\r\n", {""}},
    };
    for (const auto& [list, lines] : cases) {
        const StudentReply r = StudentReply::parse(build(W::ListProcesses(), list));
        ASSERT_EQ(int(r.kind), int(StudentReply::Kind::ProcessList));
        EXPECT_EQ(r.lines, lines) << list.toHex().toStdString();
    }
}

TEST(StudentReplyParse, CountsAcceptOnlyPlainDecimals) {
    const std::pair<QByteArray, int> good[] = {
        {"0", 0}, {"123", 123}, {" 42 ", 42}, {"2147483647", 2147483647}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(StudentReply::parseCount(text), value) << text.toStdString();
    const QByteArray bad[] = {
        "", "abc", "-1", "+5", "12a", "2147483648", "99999999999999999999", "1 2", QByteArray(100000, '9')};
    for (const QByteArray& text : bad)
        EXPECT_THROW(StudentReply::parseCount(text), TeacherError) << text.left(20).toStdString();
}

TEST(InboxDatagramParse, DispatchTable) {
    const QByteArray P = CommandEnvelope::Prefix();
    using K = InboxDatagram::Kind;
    struct Case {
        QByteArray datagram;
        K kind;
    };
    const Case cases[] = {
        {P + "我要登陆1.2.3.4kvtqpmpc01qpmkvt00.11"_gbk, K::Login},
        {P + "单帧结束"_gbk, K::FrameEnd},
        {P + "单帧结束x"_gbk, K::Ignored}, // whole-body word with a byte more
        {P + "种子"_gbk, K::SeedQuery},
        {P + "种子abc"_gbk, K::SeedQuery},
        {P + "广播收完"_gbk, K::BroadcastReceived},
        {P + "广播收完123"_gbk, K::BroadcastReceived}, // 8-byte word: still recognised
        {P + "继续广播"_gbk, K::ContinueBroadcast},
        {P + "继续广播!"_gbk, K::Ignored},
        {P + "(PC01)种子"_gbk, K::SeedConfirmation},
        {P + "我要登陆1.2.3.4pc01"_gbk, K::Ignored},             // no delimiters
        {P + "我要登陆1.2.3.4qpmkvtpc01kvtqpm"_gbk, K::Ignored}, // delimiters swapped
        {"我要登陆1.2.3.4kvtqpmpc01qpmkvt"_gbk, K::Ignored},     // no prefix
        {P + "whatever"_gbk, K::Ignored},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(InboxDatagram::parse(c.datagram).kind), int(c.kind))
            << c.datagram.toHex().toStdString();
}

TEST(InboxDatagramParse, AnnouncementFields) {
    const InboxDatagram d = InboxDatagram::parse(CommandEnvelope::Prefix() +
                                                 "我要登陆10.1.1.7kvtqpmpc-ab謅qpmkvt00.16.3E.01.02.03"_gbk);
    ASSERT_EQ(int(d.kind), int(InboxDatagram::Kind::Login));
    EXPECT_EQ(d.ip, "10.1.1.7");
    EXPECT_EQ(d.name, "PC-AB謅"_gbk); // the trail byte of 謅 (0x61) stays as it is
    EXPECT_EQ(d.mac, "00.16.3E.01.02.03");
}

TEST(InboxDatagramParse, SeedConfirmationNameAndText) {
    const InboxDatagram d = InboxDatagram::parse(CommandEnvelope::Prefix() + "( Teacher )种子ok"_gbk);
    EXPECT_EQ(d.seedName, "teacher");
    EXPECT_EQ(d.seedText, "种子ok"_gbk);
    const InboxDatagram open = InboxDatagram::parse(CommandEnvelope::Prefix() + "(nothing closes"_gbk);
    EXPECT_EQ(int(open.kind), int(InboxDatagram::Kind::SeedConfirmation));
    EXPECT_TRUE(open.seedName.isEmpty());
    EXPECT_TRUE(open.seedText.isEmpty());
}
