// The online cinema against simulated agents in the namespace lab: the film
// share made, moved and removed in a private Samba (listed by the share tool
// before, during and after), the agents reading the film through it as
// guests, and the exact command bytes each agent received.
// Run through run-lab.sh (ctest does).
#include "LabWait.h"
#include "PrivateSamba.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "commands/ClassroomTools.h"
#include "commands/cinema/TTmovieF.h"
#include "platform/MediaPlayer.h"
#include "platform/share/SambaUserShares.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using gbk::operator""_gbk;
namespace W = CommandWords;
using CommandEnvelope::build;

namespace {

using lab::waitUntil;
// Records what the window asks of its player.
struct FakePlayer : MediaPlayer {
    // Points at the test's list, which outlives every player the window makes.
    QStringList* calls;
    // The test sets length to drive the window's length timer. position stays 0.
    double length = 0, position = 0;
    explicit FakePlayer(QStringList* c) : calls(c) {}
    QWidget* videoWidget() override { return new QWidget; }
    // Only the file name is recorded, so the expected calls do not depend on the temporary path.
    void setFileName(const QString& p) override { *calls << "file " + QFileInfo(p).fileName(); }
    double currentPosition() const override { return position; }
    void setCurrentPosition(double s) override { *calls << QStringLiteral("position %1").arg(s); }
    double duration() const override { return length; }
    void setPlayCount(int n) override { *calls << QStringLiteral("count %1").arg(n); }
    void setFullScreen() override { *calls << "fullscreen"; }
    void play() override { *calls << "play"; }
    void pause() override { *calls << "pause"; }
    void stop() override { *calls << "stop"; }
    QString errorText() const override { return {}; }
    bool isPlaying() const override { return false; }
};

// Counts the shares made, passing everything on.
struct CountingShares : FileShares {
    FileShares& real;
    int adds = 0;
    explicit CountingShares(FileShares& r) : real(r) {}
    QString add(const QString& n, const QString& f) override {
        ++adds;
        return real.add(n, f);
    }
    QString remove(const QString& n) override { return real.remove(n); }
    QStringList list() override { return real.list(); }
};

using lab::nameOf;

// Writes size bytes of 'f' in 64 KiB blocks, with the last block cut to what is left. 3 MiB + 17
// gives 48 full blocks and then 17 bytes, 3145745 in all.
bool writeFilm(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray block(64 * 1024, 'f');
    for (qint64 left = size; left > 0; left -= block.size())
        f.write(block.constData(), std::min<qint64>(left, block.size()));
    f.close();
    // The file is left readable by group and others. The result is false if the file cannot be
    // opened or either permission change fails.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther) &&
           QFile::setPermissions(QFileInfo(path).path(), QFileDevice::Permissions(0x7755));
}

class LabCinema : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        // A full QApplication is needed because the cinema window is shown and its widgets are
        // driven.
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        // Without the Samba tools the test is skipped rather than failed. Otherwise the private
        // Samba must be prepared before each test.
        if (!PrivateSamba::toolsPresent()) GTEST_SKIP() << "samba, smbclient or setpriv missing";
        ASSERT_TRUE(samba.prepare()) << samba.error().toStdString();
    }
    // n seats connected, `selected` chosen, `off` switched off; the agents fetch films.
    void makeClass(int n, QList<int> selected, QList<int> off = {}, FileShares* useShares = nullptr) {
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        for (int k = 0; k < n; ++k) {
            seats[size_t(k)].computer = nameOf(k);
            seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
        }
        roster.reset(n, seats);
        roster.ipLookupPause = nullptr;
        IniFile(dir.filePath("teacher.ini")).writeString("CLASS", "autologin", "0");
        links = std::make_unique<ClassroomLinks>(roster, dialogs, dir.filePath("teacher.ini"));
        links->pause = [](int) {};
        ASSERT_TRUE(sim.start(n)) << sim.error().toStdString();
        for (int k : off)
            sim.command(QStringLiteral("off %1").arg(k));
        links->MenuItem25Click();
        ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == n - off.size(); }));
        for (int k : selected)
            roster.setSelected(k, true);
        ToolContext context{roster, dialogs, *links};
        // The modal window is not run. It is handed to drive, and a test that left drive empty
        // fails as soon as a window opens.
        context.runModal = [this](QDialog& d) {
            ASSERT_TRUE(drive) << "a window opened that the test did not expect";
            drive(static_cast<TTmovieF&>(d));
        };
        // The fixed name becomes the host part of the paths the seats are sent.
        context.computerName = [] { return QByteArray("ROOM-T"); };
        Cinema::Platform platform;
        // Unless a test passes its own, shares go through the counting wrapper around the real
        // Samba shares.
        platform.shares = useShares ? useShares : &counting;
        platform.makePlayer = [this] { return std::make_unique<FakePlayer>(&playerCalls); };
        platform.programDir = dir.path();
        platform.pause = [](int) {};
        tools = std::make_unique<ClassroomTools>(context, platform);
        // Records program|folder and reports success with an empty string. A test that replaces it
        // can return an error text instead.
        tools->cinema.startDetached = [this](const QString& program, const QString& folder) {
            started << program + "|" + folder;
            return QString();
        };
    }
    // Only the records the agent made on channel 'F' are kept.
    QList<QByteArray> fetched(int agent) {
        QList<QByteArray> out;
        for (const SimRecord& r : sim.log(agent))
            if (r.channel == 'F') out << r.bytes;
        return out;
    }
    bool shareListed() {
        // The share is looked up by name, ignoring case, in the server's current list.
        return samba.listShares().contains(QStringLiteral("ZEZODAR$"), Qt::CaseInsensitive);
    }

    PrivateSamba samba;
    // Members are built in declaration order: shares needs samba's config, and counting wraps
    // shares.
    SambaUserShares shares{samba.config()};
    CountingShares counting{shares};
    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    std::unique_ptr<ClassroomLinks> links;
    std::unique_ptr<ClassroomTools> tools;
    // Set by each test that expects the window to open.
    std::function<void(TTmovieF&)> drive;
    QStringList playerCalls, started;
    SimProcess sim;
};

TEST_F(LabCinema, TheFilmIsSharedReadByTheAgentsAsGuestsAndUnsharedOnClose) {
    // The Samba server listens on the console address the lab provides.
    ASSERT_TRUE(samba.startServer(qEnvironmentVariable("LAB_CONSOLE_IP"))) << samba.error().toStdString();
    // A share left by a crashed run is removed when the console starts.
    const QString stale = samba.filmsDir() + "/stale";
    QDir().mkpath(stale);
    // A share left behind is faked here, and building the class must remove it.
    ASSERT_EQ(shares.add("ZEZODAR$", stale), QString());
    ASSERT_TRUE(shareListed());
    makeClass(4, {0, 1, 2}, {1});
    EXPECT_FALSE(shareListed());

    // Blanks, Chinese and "$" in the folder and the file name.
    const QString folderA = samba.filmsDir() + QStringLiteral("/课 件 $x 'q");
    const QString filmA = folderA + QStringLiteral("/影片 1$.avi");
    const QString filmB = folderA + QStringLiteral("/second.mpg");
    const QString filmC = samba.filmsDir() + QStringLiteral("/other/third.avi");
    ASSERT_TRUE(writeFilm(filmA, 3 * 1024 * 1024 + 17));
    ASSERT_TRUE(writeFilm(filmB, 1000));
    ASSERT_TRUE(writeFilm(filmC, 5));
    // Only seats 0 and 2 are online and selected, and autoreply is switched on for them so they
    // fetch each film.
    for (int k : {0, 2})
        sim.command(QStringLiteral("autoreply %1 on").arg(k));

    drive = [&](TTmovieF& w) {
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("网上影院"));
        EXPECT_EQ(w.MaskEdit1->text(), "1");
        EXPECT_FALSE(w.MediaPlayer1->isVisibleTo(&w));
        dialogs.fileAnswers = {filmA, filmB, filmC};
        // The first open shares the film's folder and shows the player, and both agents fetch the
        // film.
        w.Button1Click();
        EXPECT_TRUE(w.MediaPlayer1->isVisibleTo(&w));
        EXPECT_TRUE(shareListed());
        EXPECT_EQ(tools->cinema.share().SharedFolder(), folderA + "/");
        for (int k : {0, 2})
            EXPECT_TRUE(waitUntil([&] { return !fetched(k).isEmpty(); })) << k;
        // A second film in the same folder reuses the share, so adds stays 1.
        w.Button1Click(); // same folder: the share stays
        EXPECT_EQ(counting.adds, 1);
        for (int k : {0, 2})
            EXPECT_TRUE(waitUntil([&] { return fetched(k).size() == 2; })) << k;
        // A film in another folder moves the share, and adds goes to 2.
        w.Button1Click(); // another folder: the share moves
        EXPECT_EQ(counting.adds, 2);
        EXPECT_EQ(tools->cinema.share().SharedFolder(), samba.filmsDir() + "/other/");
        for (int k : {0, 2})
            EXPECT_TRUE(waitUntil([&] { return fetched(k).size() == 3; })) << k;
        EXPECT_TRUE(w.Button2->isEnabled());
        EXPECT_FALSE(w.Button3->isEnabled());
        w.close(); // title-bar button: unshared, the students are not told
    };
    tools->cinema.CustomItem5Click();
    // Closing the window removes the share and clears the shared folder, without any message.
    EXPECT_FALSE(shareListed());
    EXPECT_TRUE(tools->cinema.share().SharedFolder().isEmpty());
    EXPECT_TRUE(dialogs.texts("message").isEmpty()) << dialogs.log.join("|").toStdString();
    // The prepare word comes first. Each open names the film under the share by its own name, with
    // the computer name from the context, and not by its folder.
    const QByteArray expected = build(W::CinemaPrepare()) +
                                build(W::CinemaOpen(), "\\\\ROOM-T\\ZEZODAR$\\影片 1$.avi"_gbk) +
                                build(W::CinemaOpen(), "\\\\ROOM-T\\ZEZODAR$\\second.mpg") +
                                build(W::CinemaOpen(), "\\\\ROOM-T\\ZEZODAR$\\third.avi");
    for (int k : {0, 2}) {
        EXPECT_EQ(sim.linkBytes(k), expected) << k;
        // The fetched sizes match the written films, so the agents read whole files through the
        // share.
        EXPECT_EQ(fetched(k), (QList<QByteArray>{"size 3145745", "size 1000", "size 5"})) << k;
    }
    // Seat 1, which is off, and seat 3, which is unselected, receive nothing.
    EXPECT_TRUE(sim.linkBytes(1).isEmpty());
    EXPECT_TRUE(sim.linkBytes(3).isEmpty());
}

TEST_F(LabCinema, ThePlayerCommandsReachTheSelectedSeatsExactly) {
    makeClass(3, {0, 2});
    const QString film = samba.filmsDir() + "/f/film.avi";
    ASSERT_TRUE(writeFilm(film, 10));
    QByteArray expected = build(W::CinemaPrepare());
    // One click, then what the seats must have received by now. A teacher's
    // clicks come apart; waiting here keeps each command its own read.
    auto step = [&](const std::function<void()>& click, const QByteArray& sent) {
        click();
        expected += sent;
        for (int k : {0, 2})
            ASSERT_TRUE(waitUntil([&] { return sim.linkBytes(k).size() >= expected.size(); })) << k;
    };
    drive = [&](TTmovieF& w) {
        dialogs.fileAnswers = {film};
        step([&] { w.Button1Click(); }, build(W::CinemaOpen(), "\\\\ROOM-T\\ZEZODAR$\\film.avi"));
        // Play counts: 0 plays once, leading blanks pass, trailing blanks and letters are refused.
        const QList<std::pair<QString, QByteArray>> counts = {{"0", "1"}, {"12", "12"}, {"  7", "7"},
                                                              {"7 ", {}}, {"a", {}},    {"", {}}};
        for (const auto& [text, sent] : counts) {
            w.MaskEdit1->setText(text);
            step([&] { w.Button2Click(); }, sent.isEmpty() ? QByteArray() : build(W::CinemaPlay(), sent));
        }
        EXPECT_EQ(dialogs.texts("message"), QStringList(3, QStringLiteral("播放次数设置出错！")));
        EXPECT_TRUE(w.Button3->isEnabled());
        step([&] { w.Button3Click(); }, build(W::CinemaPause()));
        step([&] { w.Button4Click(); }, build(W::CinemaResume()));
        step([&] { w.Button5Click(); }, build(W::CinemaStop()));
        step([&] { w.Button6Click(); }, {}); // full screen: nothing sent
        w.TrackBar1->setValue(95);
        // Pressing the bar pauses the seats, and releasing it seeks to the bar's value, which also
        // sets the player's position.
        step([&] { w.TrackBar1MouseDown(); }, build(W::CinemaPause()));
        step([&] { w.TrackBar1MouseUp(); }, build(W::CinemaSeek(), "95"));
        // The length timer sizes the bar only for a film longer than 3 s.
        static_cast<FakePlayer&>(w.player()).length = 3.0;
        w.Timer2Timer();
        EXPECT_EQ(w.TrackBar1->maximum(), 100);
        EXPECT_TRUE(w.Timer2->isActive());
        static_cast<FakePlayer&>(w.player()).length = 61.6;
        w.Timer2Timer();
        EXPECT_EQ(w.TrackBar1->maximum(), 62);
        EXPECT_FALSE(w.Timer2->isActive());
        // Quit sends its word, stops the player and hides the window.
        step([&] { w.Button7Click(); }, build(W::CinemaQuit()));
        EXPECT_FALSE(w.isVisible());
    };
    tools->cinema.CustomItem5Click();
    for (int k : {0, 2})
        EXPECT_EQ(sim.linkBytes(k), expected) << k;
    EXPECT_TRUE(sim.linkBytes(1).isEmpty());
    // Stop also rewinds to 0. Full screen, pause, resume, stop and seek each reach the local
    // player as well.
    EXPECT_EQ(playerCalls,
              (QStringList{"file film.avi", "count 1", "play", "count 12", "play", "count 7", "play", "pause",
                           "play", "stop", "position 0", "fullscreen", "pause", "position 95", "stop"}));
    EXPECT_FALSE(shareListed());
}

TEST_F(LabCinema, AShareThatCannotBeMadeIsReportedAndNothingIsLeft) {
    PrivateSamba off;
    // Here prepare is given 0.
    ASSERT_TRUE(off.prepare(0)); // user shares switched off: the tool refuses
    SambaUserShares refusing(off.config());
    // A shares object built with a program path that does not exist.
    SambaUserShares missing(samba.config(), "/nonexistent/net");
    makeClass(1, {0});
    const QString film = samba.filmsDir() + "/g/film.avi";
    // A folder name with double quotes in it.
    const QString quoted = samba.filmsDir() + "/say \"hi\"/film.avi";
    ASSERT_TRUE(writeFilm(film, 10));
    ASSERT_TRUE(writeFilm(quoted, 10));
    struct Case {
        FileShares* shares;
        QString film;
        QString reasonHas;
    };
    // Each broken shares object, and the quoted folder, must refuse and leave no shared folder. A
    // second attempt must give a reason naming the cause.
    for (const Case& c : {Case{&refusing, film, "usershare"}, Case{&missing, film, "samba"},
                          Case{&shares, quoted, QStringLiteral("双引号")}}) {
        dialogs.log.clear();
        CinemaShare share(*c.shares, [](int) {});
        EXPECT_FALSE(share.shareFolder(QFileInfo(c.film).path() + "/").isEmpty());
        EXPECT_TRUE(share.SharedFolder().isEmpty());
        const QString reason = share.shareFolder(QFileInfo(c.film).path() + "/");
        EXPECT_TRUE(reason.contains(c.reasonHas, Qt::CaseInsensitive)) << reason.toStdString();
    }
    // Through the window: the box names the reason; the students are still told.
    tools.reset();
    Cinema::Platform platform;
    platform.shares = &refusing;
    platform.makePlayer = [this] { return std::make_unique<FakePlayer>(&playerCalls); };
    platform.pause = [](int) {};
    ToolContext context{roster, dialogs, *links};
    // An empty computer name makes the window first say it cannot identify the computer.
    context.computerName = [] { return QByteArray(); };
    context.runModal = [&](QDialog& d) {
        dialogs.fileAnswers = {film};
        static_cast<TTmovieF&>(d).Button1Click();
    };
    ClassroomTools failing(context, platform);
    dialogs.log.clear();
    failing.cinema.CustomItem5Click();
    const QStringList shown = dialogs.texts("message");
    // Two boxes are shown: the identity message, then the share failure with the tool's reason.
    ASSERT_EQ(shown.size(), 2) << dialogs.log.join("|").toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("无法取得计算机的标识！"));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("无法共享影片所在的文件夹"))) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].contains("usershare", Qt::CaseInsensitive)) << shown[1].toStdString();
    ASSERT_TRUE(waitUntil([&] { return sim.linkBytes(0).contains("film.avi"); }));
    // The open is still sent, with an empty host part in the path.
    EXPECT_TRUE(sim.linkBytes(0).endsWith(build(W::CinemaOpen(), "\\\\\\ZEZODAR$\\film.avi")));
    // Neither server lists any share afterwards.
    EXPECT_TRUE(samba.listShares().isEmpty());
    EXPECT_TRUE(off.listShares().isEmpty());
}

TEST_F(LabCinema, DiscEntryTellsTheSeatsAndStartsThePlayerBesideTheConsole) {
    makeClass(3, {1});
    // The CD entry tells the selected seat and starts the player from EMovie under the program
    // directory, with that folder as its working folder.
    tools->cinema.CustomItem6Click();
    ASSERT_TRUE(waitUntil([&] { return !sim.linkBytes(1).isEmpty(); }));
    EXPECT_EQ(sim.linkBytes(1), build(W::CinemaFromCd()));
    EXPECT_EQ(started, QStringList{dir.filePath("EMovie/Vcdplay") + "|" + dir.filePath("EMovie")});
    // Without a selection only the player starts; a missing player is reported.
    roster.setSelected(1, false);
    // A failing start is reported with the text returned by startDetached.
    tools->cinema.startDetached = [](const QString&, const QString&) { return QStringLiteral("找不到 X"); };
    tools->cinema.CustomItem6Click();
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("无法启动光盘播放程序：找不到 X")});
    // No selection for the hard-disk entry: the message and no window.
    tools->cinema.CustomItem5Click();
    EXPECT_EQ(dialogs.texts("message").last(), QStringLiteral("没有选择任何学生！"));
    EXPECT_EQ(sim.linkBytes(1), build(W::CinemaFromCd()));
}

} // namespace
