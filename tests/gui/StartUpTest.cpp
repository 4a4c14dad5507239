// Start-up, password and close sequences of the main window.
#include "ConsoleFixture.h"
#include "console/SeatListView.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>

namespace {

// Dialogs are logged as "kind: text", with title and prompt joined by "|"; texts(kind) later
// returns only the text after the kind. Each case's expected log is built from these constants, so
// they must match the program's wording exactly.
const QString kAsk = QStringLiteral("input: 口令校验|请输入口令：");
const QString kWrong = QStringLiteral("message: 口令错误！默认口令：947\r\n修改口令在“班级模型”");
const QString kReadError = QStringLiteral("message: 读学生文件发生错误！请关闭程序！");
const QString kTooMany = QStringLiteral("message: 学生数不能超过100！");
const QString kConfirm = QStringLiteral("confirm: 提示信息|是否要退出系统？");

// One start-up scenario. The confirm answers are used in order, one per confirm dialog. log is the
// full expected sequence of dialogs, and seats is the row count that both the roster and the list
// view must report.
struct StartCase {
    const char* name;
    const char* ini;      // nullptr: no teacher.ini at all
    const char* password; // nullptr: the prompt is cancelled
    std::deque<bool> confirms;
    QStringList log;
    int seats;
    bool closeRequested;
    bool stillOpen;
};

class StartUp : public ConsoleFixture {};

TEST_F(StartUp, ConfigurationPasswordAndTheirFailures) {
    const char* three = "[CLASS]\r\nstudent_count=3\r\npassword=abc\r\nIP=1\r\n";
    const StartCase cases[] = {
        {"right password", three, "abc", {}, {kAsk}, 3, false, true},
        {"wrong password", three, "abd", {}, {kAsk, kWrong}, 3, true, false},
        {"password is case-sensitive", three, "ABC", {}, {kAsk, kWrong}, 3, true, false},
        {"cancelled prompt", three, nullptr, {}, {kAsk}, 3, true, false},
        {"blank password means 947",
         "[CLASS]\r\nstudent_count=2\r\npassword= \r\n",
         "947",
         {},
         {kAsk},
         2,
         false,
         true},
        {"missing password means 947", "[CLASS]\r\nstudent_count=2\r\n", "947", {}, {kAsk}, 2, false, true},
        {"section and key case",
         "[Class]\r\nSTUDENT_COUNT=4\r\nPassword=x\r\n",
         "x",
         {},
         {kAsk},
         4,
         false,
         true},
        {"no teacher.ini", nullptr, "947", {}, {kReadError}, 0, false, true},
        {"empty teacher.ini", "", "947", {}, {kReadError}, 0, false, true},
        {"truncated teacher.ini", "[CLASS]\r\nstudent_cou", "947", {}, {kReadError}, 0, false, true},
        {"non-numeric count", "[CLASS]\r\nstudent_count=abc\r\n", "947", {}, {kReadError}, 0, false, true},
        {"101 seats, stay",
         "[CLASS]\r\nstudent_count=101\r\n",
         "947",
         {false},
         {kTooMany, kConfirm, kReadError},
         0,
         false,
         true},
        {"101 seats, leave",
         "[CLASS]\r\nstudent_count=101\r\n",
         "947",
         {true},
         {kTooMany, kConfirm, kReadError},
         0,
         false,
         false},
        {"100 seats", "[CLASS]\r\nstudent_count=100\r\n", "947", {}, {kAsk}, 100, false, true},
        {"zero seats", "[CLASS]\r\nstudent_count=0\r\n", "947", {}, {kAsk}, 0, false, true},
        {"negative seats", "[CLASS]\r\nstudent_count=-5\r\n", "947", {}, {kAsk}, 0, false, true},
    };
    // Each pass destroys the form, resets the scripted dialogs and deletes teacher.ini first, so
    // no answers, log entries or configuration carry over from the previous case.
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        dialogs = ScriptedDialogs();
        QFile::remove(home.filePath("teacher.ini"));
        if (c.ini) writeIni(c.ini);
        // A null password is handed to the script as a null QString, which is how a cancelled
        // prompt is represented.
        dialogs.inputAnswers = {c.password ? QString::fromUtf8(c.password) : QString()};
        dialogs.confirmAnswers = c.confirms;
        TForm1& f = start();
        EXPECT_EQ(dialogs.log, c.log);
        EXPECT_EQ(f.roster().seatCount(), c.seats);
        EXPECT_EQ(f.listView()->model()->rowCount(), c.seats);
        EXPECT_EQ(f.CloseRequested, c.closeRequested);
        EXPECT_EQ(f.isVisible(), c.stillOpen);
        // A console closed during the first show never gets its first activation.
        EXPECT_EQ(f.FirstDisplay, !c.stillOpen && !c.closeRequested);
    }
}

// The junk bytes are (i*131+7) mod 256. Since 131 is odd, every byte value from 0 to 255 appears
// once in each run of 256 bytes, including NUL, CR and LF. Reading the file back unchanged proves
// that start-up never rewrites a teacher.ini it cannot parse.
TEST_F(StartUp, BinaryTeacherIniNeitherCrashesNorChanges) {
    QByteArray junk;
    for (int i = 0; i < 20000; ++i)
        junk.append(char((i * 131 + 7) & 0xff));
    writeRaw("teacher.ini", junk);
    dialogs.inputAnswers = {"947"};
    TForm1& f = start();
    EXPECT_EQ(dialogs.log, QStringList{kReadError});
    EXPECT_EQ(f.roster().seatCount(), 0);
    EXPECT_EQ(readRaw("teacher.ini"), junk);
}

// writeClassroom sets the password to "secret". The checks cover the four header labels, the
// display name and address of the last seat, and the layout.
TEST_F(StartUp, ShowsClassNamesAndBuildsOfflineSeats) {
    writeClassroom(30);
    dialogs.inputAnswers = {"secret"};
    TForm1& f = start();
    const char* panels[][2] = {
        {"Panel1", "第一中学"}, {"Panel2", "王老师"}, {"Panel3", "二（1）班"}, {"Panel4", "物理"}};
    for (const auto& [name, text] : panels)
        EXPECT_EQ(f.findChild<QLabel*>(name)->text(), QString::fromUtf8(text)) << name;
    ASSERT_EQ(f.roster().seatCount(), 30);
    for (int k = 0; k < 30; ++k)
        EXPECT_EQ(f.roster().icon(k), SeatIcon::Offline);
    const QModelIndex last = f.roster().index(29);
    EXPECT_EQ(last.data(Qt::DisplayRole).toString(), QStringLiteral("同学30"));
    EXPECT_EQ(f.roster().info(29).ip, "192.0.2.30");
    // The icons stand where the arrangement puts them (7 per row by default).
    EXPECT_EQ(f.listView()->itemPosition(0), QPoint(12, 10));
    // Seat 29 lies in row 29/7 = 4 and column 29%7 = 1, which gives x = 12 + 1*68 and y = 10 +
    // 4*60.
    EXPECT_EQ(f.listView()->itemPosition(29), QPoint(12 + 68, 10 + 4 * 60));
}

// Hiding and re-showing the window, then calling the show and activate handlers directly, must not
// ask for the password a second time.
TEST_F(StartUp, ShowRunsOnlyOnce) {
    writeClassroom(3);
    dialogs.inputAnswers = {"secret"};
    TForm1& f = start();
    f.hide();
    f.show();
    QCoreApplication::processEvents();
    f.FormShow();
    f.FormActivate();
    EXPECT_EQ(dialogs.texts("input").size(), 1);
}

TEST_F(StartUp, BackgroundIsTiledFromBackBmp) {
    writeClassroom(2);
    dialogs.inputAnswers = {"secret"};
    TForm1& f = start();
    EXPECT_TRUE(dialogs.texts("message").isEmpty());
    const QImage tile(home.filePath("back.bmp"));
    ASSERT_FALSE(tile.isNull());
    const QImage shown = f.findChild<QLabel*>("Image1")->pixmap().toImage();
    ASSERT_EQ(shown.size(), f.size());
    // The probes cover the origin, a point inside the first tile, the same point one tile to the
    // right, a point in the third column of the second row, and the far corner. For example,
    // (tile.width()+5, 9) must equal tile pixel (5, 9).
    const QPoint probes[] = {{0, 0},
                             {5, 9},
                             {tile.width() + 5, 9},
                             {2 * tile.width() + 3, tile.height() + 7},
                             {f.width() - 1, f.height() - 1}};
    for (const QPoint p : probes)
        EXPECT_EQ(
            shown.pixel(p),
            tile.convertToFormat(QImage::Format_RGB32).pixel(p.x() % tile.width(), p.y() % tile.height()))
            << p.x() << "," << p.y();
}

TEST_F(StartUp, MissingOrBrokenBackgroundIsReported) {
    // An empty byte array means back.bmp is absent. The "BM" text starts like a bitmap but cannot
    // be decoded. Both must produce the same message and an empty Image1, and neither may stop
    // start-up.
    const std::pair<const char*, QByteArray> cases[] = {{"missing", QByteArray()},
                                                        {"broken", "BM not a bitmap"}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        form.reset();
        dialogs = ScriptedDialogs();
        QFile::remove(home.filePath("back.bmp"));
        if (!bytes.isEmpty()) writeRaw("back.bmp", bytes);
        writeClassroom(2);
        dialogs.inputAnswers = {"secret"};
        TForm1& f = start();
        EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("没有发现背景文件back.bmp！")});
        EXPECT_TRUE(f.findChild<QLabel*>("Image1")->pixmap().isNull());
        EXPECT_TRUE(f.isVisible());
    }
}

// classLines is appended to a two-seat [CLASS] section. The counts give how many times each link
// ran during the first activation, and messages lists the expected message dialogs.
struct ActivateCase {
    const char* classLines;
    bool discoveryFails;
    int refreshes;
    int discoveries;
    bool autologinChecked;
    QStringList messages;
};

TEST_F(StartUp, FirstActivationConnectsAndOpensDiscovery) {
    const QString netError = QStringLiteral("网络IP初始化失败！检查网卡IP是否正常或是否有连接交换机！");
    // IP=0 triggers one refresh, and IP=1 skips it. autologin=1 opens discovery and ticks
    // MenuItem28, while autologin=2 counts as off. When discovery throws, the network message is
    // shown instead of an error dialog.
    const ActivateCase cases[] = {
        {"IP=0\r\n", false, 1, 0, false, {}},
        {"IP=1\r\n", false, 0, 0, false, {}},
        {"IP=1\r\nautologin=1\r\n", false, 0, 1, true, {}},
        {"IP=0\r\nautologin=1\r\n", true, 1, 1, true, {netError}},
        {"IP=1\r\nautologin=2\r\n", false, 0, 0, false, {}},
    };
    for (const ActivateCase& c : cases) {
        SCOPED_TRACE(c.classLines);
        form.reset();
        dialogs = ScriptedDialogs();
        pauses.clear();
        writeIni((std::string("[CLASS]\r\nstudent_count=2\r\n") + c.classLines).c_str());
        TForm1& f = create();
        int refreshes = 0, discoveries = 0;
        // The links are replaced between create() and start(), so the first activation calls these
        // counters instead of the real network code.
        f.links.refreshByIp = [&] { ++refreshes; };
        f.links.openDiscovery = [&] {
            ++discoveries;
            if (c.discoveryFails) throw std::runtime_error("bind failed");
        };
        dialogs.inputAnswers = {"947"};
        start();
        EXPECT_EQ(refreshes, c.refreshes);
        EXPECT_EQ(discoveries, c.discoveries);
        // The 300 ms pause is expected exactly when a refresh ran.
        EXPECT_EQ(pauses.contains(300), c.refreshes > 0);
        EXPECT_EQ(f.findChild<QAction*>("MenuItem28")->isChecked(), c.autologinChecked);
        EXPECT_EQ(dialogs.texts("message"), c.messages);
        EXPECT_TRUE(dialogs.texts("error").isEmpty());
    }
}

// With a wrong password the window closes without asking for confirmation. Neither network link
// runs, but closeAll still runs once.
TEST_F(StartUp, WrongPasswordClosesWithoutConnecting) {
    writeIni("[CLASS]\r\nstudent_count=2\r\nIP=0\r\nautologin=1\r\n");
    TForm1& f = create();
    int calls = 0, closes = 0;
    f.links.refreshByIp = [&] { ++calls; };
    f.links.openDiscovery = [&] { ++calls; };
    f.links.closeAll = [&] { ++closes; };
    dialogs.inputAnswers = {"wrong"};
    start();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(dialogs.texts("confirm").isEmpty());
}

TEST_F(StartUp, CloseAsksAndOnlyYesCloses) {
    writeClassroom(3);
    TForm1& f = create();
    int closes = 0;
    f.links.closeAll = [&] { ++closes; };
    dialogs.inputAnswers = {"secret"};
    start();
    // Pauses are cleared after start-up, so the later check sees only the pause made while
    // closing.
    pauses.clear();
    dialogs.confirmAnswers = {false};
    // The first close is answered no: the window stays open and closeAll does not run. The second
    // close is answered yes: the window hides, with one closeAll and one 1000 ms pause.
    f.close();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(closes, 0);
    dialogs.confirmAnswers = {true};
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(pauses, QList<int>{1000});
    EXPECT_EQ(dialogs.texts("confirm"),
              QStringList({"提示信息|是否要退出系统？", "提示信息|是否要退出系统？"}));
}

} // namespace
