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

TEST(Envelope, CatalogueWordsHaveTheirWireSizes) {
    struct Case {
        const QByteArray& word;
        int size;
        const char* utf8;
    };
    const Case cases[] = {
        {W::Relogin(), 4, "全登"},
        {W::StopAnnouncing(), 4, "停止"},
        {W::CloseWindowClass(), 6, "关闭类"},
        {W::Resolution640(), 7, "640*480"},
        {W::ScreenToAll(), 4, "屏广"},
        {W::Seed(), 4, "种子"},
        {W::StartScreen(), 8, "开始屏幕"},
        {W::HandRegistered(), 8, "举手注册"},
        {W::LoginRequest(), 8, "我要登陆"},
        {W::ContinueBroadcast(), 8, "继续广播"},
        {W::RaiseHand(), 8, "电子举手"},
        {W::ScreenLength(), 8, "屏幕长度"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.word.size(), c.size) << c.utf8;
        EXPECT_EQ(gbk::toUnicode(c.word), QString::fromUtf8(c.utf8));
    }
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

TEST(StudentReplyParse, ProcessListLines) {
    const StudentReply r = StudentReply::parse(build(W::ListProcesses(), "a.exe\r\nb.exe\r\n\r\nc.exe\r\n"));
    ASSERT_EQ(int(r.kind), int(StudentReply::Kind::ProcessList));
    EXPECT_EQ(r.lines, (QList<QByteArray>{"a.exe", "b.exe", "", "c.exe"}));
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
