// Controls, menus, layouts, skins, pointer reports, hot keys and the tray.
#include "ConsoleFixture.h"
#include "console/ClassroomWiring.h"
#include "console/MainLayout.h"
#include "console/SeatListView.h"
#include "console/Skins.h"
#include "console/TrayControl.h"
#include "console/WidgetDialogs.h"
#include "protocol/ClassroomLinks.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest/QTest>
#include <array>
#include <functional>
#include <map>

namespace {

// Adds startClassroom, which writes a teacher.ini with the given seats, scripts the password
// answer and runs start().
class MainWindow : public ConsoleFixture {
protected:
    TForm1& startClassroom(int seats = 30) {
        writeClassroom(seats);
        dialogs.inputAnswers = {"secret"};
        return start();
    }
    // Looks a child of the current form up by object name. The result is null when none matches.
    template <typename T> T* child(const char* name) {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
};

// Uses create() without showing, so it checks the captions, hints and size that exist before
// start-up.
TEST_F(MainWindow, ToolButtonsHaveTheirCaptionsAndHints) {
    TForm1& f = create();
    const char* captions[] = {"屏幕广播", "遥控辅导", "语音广播", "语音对讲", "网上通知",
                              "分组讨论", "锁定系统", "解锁系统", "关闭电脑", "取消举手",
                              "示范教学", "屏幕监看", "远程开机", "班级模型", "网上影院"};
    for (int i = 0; i < 15; ++i) {
        auto* b = f.findChild<QPushButton*>(QStringLiteral("SpeedButton%1").arg(i + 1));
        ASSERT_NE(b, nullptr) << i + 1;
        EXPECT_EQ(b->text(), QString::fromUtf8(captions[i]));
        EXPECT_TRUE(b->isEnabled());
    }
    const std::pair<const char*, const char*> hints[] = {
        {"SpeedButton1", "教学演示最好的选择！"},
        {"SpeedButton2", "不移动鼠标可当连续监看"},
        {"SkinButton1", "提示：F5刷新学生登陆"},
        {"Bevel1", "工具棒（注意：鼠标右键还有菜单）"},
    };
    for (const auto& [name, hint] : hints)
        EXPECT_EQ(child<QWidget>(name)->toolTip(), QString::fromUtf8(hint)) << name;
    EXPECT_EQ(child<QPushButton>("SkinButton1")->text(), QStringLiteral("选择全部"));
    EXPECT_EQ(child<QPushButton>("SkinButton2")->text(), QStringLiteral("启动网络还原"));
    EXPECT_EQ(child<QLabel>("SkinLabel1")->text(), QStringLiteral("登陆用户："));
    for (const char* name : {"Label5", "Label6"}) {
        QLabel* title = child<QLabel>(name);
        EXPECT_EQ(title->text(), QStringLiteral("澜 屿 网 络 教 室 管 理"));
        EXPECT_EQ(title->font().pixelSize(), 35);
        EXPECT_TRUE(title->font().bold() && title->font().underline());
    }
    // Both titles have the same text and font, and Label5 sits 1 px right of and 1 px above
    // Label6.
    EXPECT_EQ(child<QLabel>("Label5")->pos(), child<QLabel>("Label6")->pos() + QPoint(1, -1));
    const char* labels[] = {"学校名称：", "授课教师：", "班级：", "课程："};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("Label%1").arg(i + 1))->text(),
                  QString::fromUtf8(labels[i]));
        // Panel1 to Panel4 are empty because no classroom file has been loaded yet.
        EXPECT_TRUE(f.findChild<QLabel*>(QStringLiteral("Panel%1").arg(i + 1))->text().isEmpty());
    }
    // Before any layout the window has the design size 792 x 517.
    EXPECT_EQ(f.size(), QSize(792, 517));
}

// All four timers exist with fixed intervals in milliseconds, and none has started before
// start-up.
TEST_F(MainWindow, TimersExistStoppedWithTheirIntervals) {
    TForm1& f = create();
    const std::pair<const char*, int> timers[] = {
        {"Timer1", 3000}, {"jiantimer", 200}, {"QScreenTimer", 5000}, {"Timer2", 100}};
    for (const auto& [name, ms] : timers) {
        auto* t = f.findChild<QTimer*>(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->interval(), ms) << name;
        EXPECT_FALSE(t->isActive()) << name;
    }
}

// Checks the whole top level of the popup menu in order. An entry whose caption is nullptr must be
// a separator. MenuItem23 is not at this level.
TEST_F(MainWindow, RightClickMenuInOrderWithShortCuts) {
    TForm1& f = create();
    struct Entry {
        const char* name;
        const char* caption; // nullptr: separator
        QKeySequence key;
    };
    const Entry top[] = {
        {"MenuItem1", "更换皮肤", {}},
        {"MenuItem8", nullptr, {}},
        {"MenuItem9", "NetMeeting", {}},
        {"MenuItem18", nullptr, {}},
        {"N6", "登陆用户数量", {}},
        {"MenuItem19", "快速设置学生机信息(&F)", {}},
        {"MenuItem20", "查看学生信息(&L)", {}},
        {"MenuItem21", "保存学生信息(&S)", {}},
        {"MenuItem22", "排列图标", {}},
        {"MenuItem24", nullptr, {}},
        {"MenuItem25", "刷新屏幕(IP地址)(&P)", QKeySequence(Qt::Key_F5)},
        {"MenuItem26", nullptr, {}},
        {"MenuItem27", "全部重新登陆(机名称)", QKeySequence(Qt::Key_F6)},
        {"MenuItem28", "学生自动登陆！！！", {}},
        {"MenuItem29", nullptr, {}},
        {"MenuItem30", "校验设置重名(&J)", {}},
        {"MenuItem31", "学生机分辨率", {}},
        {"MenuItem34", "文件-发送/接收(&T)", {}},
        {"MenuItem35", "强制退出网络教室(&Q)", {}},
        {"MenuItem36", "重新启动电脑(&C)", {}},
        {"MenuItem37", "广播中途失败恢复(&R)", {}},
        {"MenuItem38", "查看进程", {}},
        {"MenuItem39", "远程命令", {}},
        {"MenuItem40", "学生点名", {}},
        {"MenuItem41", nullptr, {}},
        {"MenuItem42", "全选(&A)", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    const QList<QAction*> actions = f.popupMenu()->actions();
    // The size is asserted first, so the loop can index actions without going out of range.
    ASSERT_EQ(actions.size(), qsizetype(std::size(top)));
    for (size_t i = 0; i < std::size(top); ++i) {
        QAction* a = actions[qsizetype(i)];
        EXPECT_EQ(a->objectName(), QString::fromLatin1(top[i].name));
        EXPECT_EQ(a->isSeparator(), top[i].caption == nullptr) << top[i].name;
        if (top[i].caption) {
            EXPECT_EQ(a->text(), QString::fromUtf8(top[i].caption)) << top[i].name;
        }
        EXPECT_EQ(a->shortcut(), top[i].key) << top[i].name;
        EXPECT_TRUE(a->isEnabled()) << top[i].name;
    }
    // MenuItem28 is the checkable auto-login entry toggled in the last window test.
    EXPECT_TRUE(child<QAction>("MenuItem28")->isCheckable());
    // Submenu captions in order. An empty string stands for a separator, whose text is empty.
    const std::pair<const char*, QStringList> subs[] = {
        {"MenuItem1", {"XP皮肤", "XP1皮肤", "XP2皮肤", "COOL皮肤", "COOL1皮肤", "APPLE皮肤"}},
        {"MenuItem9",
         {"远程呼叫NetMeeting", "远程关闭NetMeeting", "", "桌面锁定(并最小化)", "桌面解锁(保留键盘)", "",
          "全屏共享的程序", "关闭学生话筒"}},
        {"MenuItem22", {"恢复原始排列"}},
        {"MenuItem31", {"640*480", "800*600"}},
    };
    for (const auto& [name, captions] : subs) {
        QMenu* menu = child<QAction>(name)->menu();
        ASSERT_NE(menu, nullptr) << name;
        QStringList seen;
        for (QAction* a : menu->actions())
            seen << a->text();
        EXPECT_EQ(seen, captions) << name;
    }
}

struct LayoutCase {
    int width;
    QSize window;
    QRect list;
    int buttonLeft;
    int button1Top;
    int button15Top;
    QSize buttonSize; // -1: unchanged from the design
    QPoint label1;
    QPoint panel4;
    int skinButtonExtra;
};

// Screens 1024, 800 and 640 wide each have a fixed layout. Height is width * 3 / 4, and the window
// is 27 px shorter than the screen, for example 600 - 27 = 573.
TEST_F(MainWindow, LayoutFollowsTheScreenWidth) {
    const LayoutCase cases[] = {
        {1024, {1024, 741}, {8, 40, 881, 617}, 904, 48, 616, {97, 33}, {192, 670}, {520, 690}, 0},
        {800, {800, 573}, {16, 40, 641, 449}, 680, 48, 504, {97, 25}, {96, 503}, {424, 524}, 10},
        {640, {640, 453}, {8, 40, 521, 337}, 537, 12, 396, {97, 25}, {24, 388}, {352, 408}, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.width);
        // A fresh window and fresh dialogs for each case, so no scripted answer or logged message
        // carries over.
        form.reset();
        dialogs = ScriptedDialogs();
        screen = QSize(c.width, c.width * 3 / 4);
        writeClassroom(20);
        dialogs.inputAnswers = {"secret"};
        TForm1& f = start();
        EXPECT_EQ(f.size(), c.window);
        EXPECT_EQ(f.pos(), QPoint(0, 0));
        EXPECT_EQ(child<QWidget>("ListView1")->geometry(), c.list);
        EXPECT_EQ(child<QWidget>("SpeedButton1")->geometry(),
                  QRect(QPoint(c.buttonLeft, c.button1Top), c.buttonSize));
        EXPECT_EQ(child<QWidget>("SpeedButton15")->pos(), QPoint(c.buttonLeft, c.button15Top));
        EXPECT_EQ(child<QWidget>("Label1")->pos(), c.label1);
        EXPECT_EQ(child<QWidget>("Panel4")->pos(), c.panel4);
        QWidget* b1 = child<QWidget>("SkinButton1");
        QWidget* b2 = child<QWidget>("SkinButton2");
        // QRect::right() is left + width - 1. At 1024 the list's right edge is 8 + 881 - 1 = 888,
        // so SkinButton1 ends at 889. At 800 it sits 10 px further right.
        EXPECT_EQ(b1->x(), c.list.right() + 1 - b1->width() + c.skinButtonExtra);
        // 5 px below the list. At 1024 the list bottom is 40 + 617 - 1 = 656, so the button's top
        // is at 662.
        EXPECT_EQ(b1->y(), c.list.bottom() + 1 + 5);
        EXPECT_EQ(b2->pos(), QPoint(b1->x(), b1->y() + b1->height()));
        // Image1 holds the background and covers the whole window.
        EXPECT_EQ(child<QLabel>("Image1")->size(), c.window);
        // Nothing is pushed off the window.
        for (QWidget* w : f.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(&f)) {
                EXPECT_TRUE(f.rect().contains(w->geometry())) << w->objectName().toStdString();
            }
    }
}

struct PlaceCase {
    int screenWidth;
    const char* name;
    QRect expected; // width or height -1: not checked
};

// Exact places for each width. The tool button tops are spread evenly from the first to the last
// and rounded. At 1024 the step is (616 - 48) / 14 = 40.57, so the second top is 48 + 40.57 =
// 88.57, rounded to 89.
TEST_F(MainWindow, EveryControlStandsWhereItsScreenWidthPutsIt) {
    const PlaceCase cases[] = {
        {1024, "Label5", {17, 1, 872, -1}},      {1024, "Label6", {16, 2, 872, -1}},
        {1024, "SkinLabel1", {896, 16, -1, -1}}, {1024, "Bevel1", {896, 40, 113, 617}},
        {1024, "Label2", {192, 694, -1, -1}},    {1024, "Panel1", {248, 666, -1, -1}},
        {1024, "Panel2", {248, 691, -1, -1}},    {1024, "Label3", {488, 670, -1, -1}},
        {1024, "Label4", {488, 694, -1, -1}},    {1024, "Panel3", {520, 666, -1, -1}},
        {800, "Label5", {16, 1, 641, -1}},       {800, "Label6", {17, 2, 641, -1}},
        {800, "SkinLabel1", {672, 16, -1, -1}},  {800, "Bevel1", {672, 40, 113, 497}},
        {800, "Label2", {96, 527, -1, -1}},      {800, "Panel1", {152, 499, -1, -1}},
        {800, "Panel2", {152, 524, -1, -1}},     {800, "Label3", {392, 503, -1, -1}},
        {800, "Label4", {392, 527, -1, -1}},     {800, "Panel3", {424, 499, -1, -1}},
        {640, "Label5", {8, 0, 521, -1}},        {640, "Label6", {9, 1, 521, -1}},
        {640, "SkinLabel1", {536, 16, -1, -1}},  {640, "Bevel1", {536, 8, 97, 417}},
        {640, "Label2", {24, 412, -1, -1}},      {640, "Panel1", {80, 384, -1, -1}},
        {640, "Panel2", {80, 408, -1, -1}},      {640, "Label3", {320, 388, -1, -1}},
        {640, "Label4", {320, 412, -1, -1}},     {640, "Panel3", {352, 384, -1, -1}},
    };
    const std::map<int, std::array<int, 15>> buttonTops{
        {1024, {48, 89, 129, 170, 210, 251, 291, 332, 373, 413, 454, 494, 535, 575, 616}},
        {800, {48, 81, 113, 146, 178, 211, 243, 276, 309, 341, 374, 406, 439, 471, 504}},
        {640, {12, 39, 67, 94, 122, 149, 177, 204, 231, 259, 286, 314, 341, 369, 396}},
    };
    for (const auto& [width, tops] : buttonTops) {
        SCOPED_TRACE(width);
        form.reset();
        dialogs = ScriptedDialogs();
        screen = QSize(width, width * 3 / 4);
        startClassroom(5);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(child<QWidget>(qPrintable(QStringLiteral("SpeedButton%1").arg(i + 1)))->y(),
                      tops[size_t(i)])
                << "SpeedButton" << i + 1;
        for (const PlaceCase& c : cases) {
            // Only the entries for the width being laid out are checked.
            if (c.screenWidth != width) continue;
            const QRect at = child<QWidget>(c.name)->geometry();
            EXPECT_EQ(at.topLeft(), c.expected.topLeft()) << c.name;
            if (c.expected.width() >= 0) {
                EXPECT_EQ(at.width(), c.expected.width()) << c.name;
            }
            if (c.expected.height() >= 0) {
                EXPECT_EQ(at.height(), c.expected.height()) << c.name;
            }
        }
    }
}

// 1000 is none of the three fixed widths, so the window keeps the design size and design button
// place.
TEST_F(MainWindow, OtherWidthsKeepTheDesignLayout) {
    screen = QSize(1000, 750);
    TForm1& f = startClassroom();
    EXPECT_EQ(f.size(), QSize(792, 517));
    EXPECT_EQ(child<QWidget>("SpeedButton1")->pos(), QPoint(680, 48));
    // Centred with its frame on its screen, once the frame is known.
    const QPoint screenCentre = QRect(0, 0, 1000, 750).center();
    // The frame is known only after the window system has placed the window, so the check polls.
    // Integer halving allows 1 px of difference.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (f.frameGeometry().center() - screenCentre).manhattanLength() <= 1; }, 10000))
        << f.frameGeometry().x() << "," << f.frameGeometry().y();
}

// The 1024 layout's distances from the client area's right and bottom edges.
struct EdgeDistances {
    // The six distances from the client area's right or bottom edge, one to each of the named
    // controls.
    int buttonsRight, skinLabelRight, panel4Bottom, skinButton2Bottom, listRight, listBottom;
    // The defaulted comparison lets a single EXPECT_EQ check all six distances.
    bool operator==(const EdgeDistances&) const = default;
};

// Subtracts right() from right() and bottom() from bottom(), so QRect's off-by-one convention
// cancels out.
EdgeDistances edgeDistances(QWidget& f) {
    auto w = [&](const char* name) { return f.findChild<QWidget*>(QString::fromLatin1(name)); };
    const QRect r = f.rect();
    return {
        r.right() - w("SpeedButton1")->geometry().right(), r.right() - w("SkinLabel1")->geometry().right(),
        r.bottom() - w("Panel4")->geometry().bottom(),     r.bottom() - w("SkinButton2")->geometry().bottom(),
        r.right() - w("ListView1")->geometry().right(),    r.bottom() - w("ListView1")->geometry().bottom()};
}

// Records the 1024 layout as a reference, then lays the window out on larger screens. There the
// right column and bottom row must keep their 1024 distances from the edges, and only the list
// absorbs the difference in size.
TEST_F(MainWindow, WideScreensFillTheirFreeAreaWithTheRightColumnAndBottomRowAtTheEdges) {
    screen = QSize(1024, 768);
    startClassroom(40);
    // At 1024 the frame is 1024 x 741 at the origin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry() == QRect(0, 0, 1024, 741); }, 10000));
    const EdgeDistances at1024 = edgeDistances(*form);
    const QSize list1024 = child<QWidget>("ListView1")->size();
    struct Case {
        QSize screen;
        QRect available; // a panel on top, at the left, or none
        qreal ratio;
    } cases[] = {
        {{1280, 1024}, {0, 0, 1280, 1024}, 1},
        {{1920, 1080}, {0, 27, 1920, 1053}, 1},
        {{2560, 1440}, {48, 0, 2512, 1440}, 1},
        {{1920, 1080}, {0, 32, 1920, 1048}, 2}, // a 4K screen at 200 %
        {{1280, 720}, {0, 27, 1280, 693}, 1},   // short: the list gives up height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width());
        form.reset();
        dialogs = ScriptedDialogs();
        // The comma operator sets all three fixture fields before start() reads them.
        screen = c.screen, available = c.available, pixelRatio = c.ratio;
        TForm1& f = startClassroom(40);
        // The frame must fill exactly the available rectangle, panel area excluded.
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.frameGeometry() == c.available; }, 10000))
            << f.frameGeometry().x() << "," << f.frameGeometry().y() << " " << f.frameGeometry().width()
            << "x" << f.frameGeometry().height();
        EXPECT_EQ(edgeDistances(f), at1024);
        const QSize list = child<QWidget>("ListView1")->size();
        // For the 2512 x 1440 area the list grows by 1488 x 699. For 1280 x 693 it shrinks by 48
        // px in height.
        EXPECT_EQ(list - list1024, c.available.size() - QSize(1024, 741));
        // The tool buttons stay inside their frame.
        for (int i = 1; i <= 15; ++i)
            EXPECT_TRUE(child<QWidget>("Bevel1")->geometry().contains(
                child<QWidget>(qPrintable(QStringLiteral("SpeedButton%1").arg(i)))->geometry()))
                << i;
        // Title, first button and fonts as at 1024.
        EXPECT_EQ(child<QWidget>("Label5")->pos(), QPoint(17, 1));
        EXPECT_EQ(child<QWidget>("SpeedButton1")->size(), QSize(97, 33));
        EXPECT_EQ(child<QWidget>("SpeedButton15")->y(), 616);
        EXPECT_EQ(child<QLabel>("Image1")->size(), f.size());
        // Sharp on high-DPI screens: icons and background carry the pixel density.
        auto* delegate = static_cast<SeatIconDelegate*>(f.listView()->itemDelegate());
        EXPECT_EQ(delegate->devicePixelRatio(), c.ratio);
        const QPixmap back = child<QLabel>("Image1")->pixmap();
        EXPECT_EQ(back.devicePixelRatio(), c.ratio);
        // The background pixmap is at least window size times the ratio, so it is twice the
        // window's width and height at 200 %.
        EXPECT_GE(back.width(), f.width() * c.ratio);
        EXPECT_GE(back.height(), f.height() * c.ratio);
        for (QWidget* w : f.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(&f)) {
                EXPECT_TRUE(f.rect().contains(w->geometry())) << w->objectName().toStdString();
            }
    }
}

// screenGeometryChanged is called directly to stand for a move to another screen, then the layout
// is checked after each change.
TEST_F(MainWindow, AScreenChangeWhileRunningLaysTheWindowOutAgain) {
    screen = QSize(1920, 1080);
    TForm1& f = startClassroom(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.size() == QSize(1920, 1080); }, 10000));
    // A projector: 1024 x 768, the specified layout exactly.
    f.screenGeometryChanged(QSize(1024, 768), QRect(0, 0, 1024, 768));
    EXPECT_EQ(f.size(), QSize(1024, 741));
    EXPECT_EQ(child<QWidget>("ListView1")->geometry(), QRect(8, 40, 881, 617));
    EXPECT_EQ(child<QWidget>("SpeedButton1")->pos(), QPoint(904, 48));
    // To 640 and the icons follow the narrow screen's rule; back to a wide one.
    f.screenGeometryChanged(QSize(640, 480), QRect(0, 0, 640, 480));
    EXPECT_EQ(f.size(), QSize(640, 453));
    // With eight icons to a row, index 9 is the second icon of the second row, one 62 px step
    // right of x = 12.
    EXPECT_EQ(f.listView()->itemPosition(9), QPoint(12 + 62, 50));
    f.screenGeometryChanged(QSize(2560, 1440), QRect(0, 0, 2560, 1400));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.frameGeometry() == QRect(0, 0, 2560, 1400); }, 10000));
    // The tool column moves right by the width gained: 904 + 2560 - 1024 = 2440.
    EXPECT_EQ(child<QWidget>("SpeedButton1")->x(), 904 + 2560 - 1024);
    // An odd width between: the design layout, centred.
    f.screenGeometryChanged(QSize(1000, 750), QRect(0, 0, 1000, 750));
    // After a wide layout, the odd width still returns to the design size, with 25 px tall buttons
    // instead of the 33 px of the 1024 layout.
    EXPECT_EQ(f.size(), MainLayout::DesignSize);
    EXPECT_EQ(child<QWidget>("SpeedButton1")->geometry(), QRect(680, 48, 97, 25));
    EXPECT_EQ(child<QWidget>("Label5")->pos(), QPoint(17, 1));
}

TEST_F(MainWindow, ArrangementOn640IgnoresTheGridAndRestoreMovesIconsBack) {
    screen = QSize(640, 480);
    // Llie and Lkuan are added to the CLASS section. At 640 the icons still take the narrow
    // screen's places.
    writeClassroom(20, "Llie=3\r\nLkuan=99\r\n");
    dialogs.inputAnswers = {"secret"};
    TForm1& f = start();
    EXPECT_EQ(f.listView()->itemPosition(9), QPoint(12 + 62, 50));
    // Eight icons fit the narrow list: no sideways scrolling.
    EXPECT_EQ(f.listView()->horizontalScrollBar()->maximum(), 0);
    f.listView()->placeItem(9, QPoint(300, 200));
    EXPECT_EQ(f.listView()->itemPosition(9), QPoint(300, 200));
    // MenuItem23 puts the dragged icon back at its computed place.
    child<QAction>("MenuItem23")->trigger();
    EXPECT_EQ(f.listView()->itemPosition(9), QPoint(12 + 62, 50));
}

// Each case makes Qt lay the list view out again. Every icon, including the one dragged to (300,
// 200), must keep its place.
TEST_F(MainWindow, IconsKeepTheirPlacesWhenQtLaysTheViewOutAgain) {
    const std::pair<const char*, std::function<void(TForm1&)>> cases[] = {
        {"skin chosen", [](TForm1& f) { f.findChild<QAction*>("MenuItem2")->trigger(); }},
        {"font changed", [](TForm1& f) { f.listView()->setFont(QFont(f.font().family(), 19)); }},
        {"icon and name changed",
         [](TForm1& f) {
             f.roster().setIcon(9, SeatIcon::Online);
             f.roster().setStudentName(9, "a much longer student name");
         }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        form.reset();
        dialogs = ScriptedDialogs();
        TForm1& f = startClassroom(20);
        f.listView()->placeItem(3, QPoint(300, 200)); // dragged by the teacher
        QList<QPoint> before;
        for (int k = 0; k < 20; ++k)
            before << f.listView()->itemPosition(k);
        change(f);
        // Lets any delayed relayout run before the positions are compared.
        QCoreApplication::processEvents();
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(f.listView()->itemPosition(k), before[k]) << "seat " << k;
    }
}

TEST_F(MainWindow, SelectAllAndLoggedInCount) {
    TForm1& f = startClassroom(30);
    StudentRoster& r = f.roster();
    // Before any link event the caption keeps its start text.
    EXPECT_EQ(child<QLabel>("SkinLabel1")->text(), QStringLiteral("登陆用户："));
    EXPECT_EQ(r.selectionCount(), 0);
    QTest::mouseClick(child<QPushButton>("SkinButton1"), Qt::LeftButton);
    EXPECT_EQ(r.selectionCount(), 30); // offline seats too
    r.clearSelection();
    child<QAction>("MenuItem42")->trigger();
    EXPECT_EQ(r.selectionCount(), 30);
    // The view shows the roster's selection.
    EXPECT_EQ(f.listView()->selectionModel(), r.selection());
    EXPECT_EQ(f.listView()->selectionModel()->selectedIndexes().size(), 30);

    // Ten seats, 0, 3, ..., 27, get a state other than Offline. Every one of them counts as logged
    // in, so the caption shows 10, and 9 once seat 0 goes Offline.
    const SeatIcon states[] = {SeatIcon::Online,           SeatIcon::Online,
                               SeatIcon::Locked,           SeatIcon::Locked,
                               SeatIcon::HandRaised,       SeatIcon::LockScheduled,
                               SeatIcon::RestartScheduled, SeatIcon::ShutdownScheduled,
                               SeatIcon::Online,           SeatIcon::Online};
    for (int k = 0; k < 10; ++k)
        r.setIcon(k * 3, states[k]);
    EXPECT_EQ(child<QLabel>("SkinLabel1")->text(), QStringLiteral("登陆用户:(10)人"));
    r.setIcon(0, SeatIcon::Offline);
    EXPECT_EQ(child<QLabel>("SkinLabel1")->text(), QStringLiteral("登陆用户:(9)人"));
    // Overwrites the caption by hand. A click on the label rebuilds it from the roster.
    child<QLabel>("SkinLabel1")->setText("x");
    QTest::mouseClick(child<QLabel>("SkinLabel1"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>("SkinLabel1")->text(), QStringLiteral("登陆用户:(9)人"));
}

TEST_F(MainWindow, ShortCutsReachTheirHandlers) {
    TForm1& f = startClassroom(5);
    int refresh = 0, relogin = 0;
    // The link handlers are replaced by counters, so the keys reach a counter instead of the
    // network.
    f.links.refreshByIp = [&] { ++refresh; };
    f.links.reloginByName = [&] { ++relogin; };
    // Qt fires window-context shortcuts only while their window is active.
    f.activateWindow();
    QTest::keyClick(&f, Qt::Key_F5);
    QTest::keyClick(&f, Qt::Key_F6);
    QTest::keyClick(&f, Qt::Key_F6);
    QTest::keyClick(&f, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(refresh, 1);
    EXPECT_EQ(relogin, 2);
    EXPECT_EQ(f.roster().selectionCount(), 5);
}

TEST_F(MainWindow, ButtonMenusOpenBelowTheirButtons) {
    // The 640 layout fits the test screen, so no menu is pushed back onto it.
    screen = QSize(640, 480);
    TForm1& f = startClassroom(5);
    f.move(40, 30); // screen coordinates differ from window coordinates
    const std::pair<int, QStringList> cases[] = {
        {1, {"普通广播", "全体广播", "IPX广播", "", "停止IP屏幕广播"}},
        {3, {"普通音质", "CD音质"}},
        {4, {"师生对讲", "学生对讲"}},
        {15, {"硬盘文件", "光盘文件"}},
    };
    for (const auto& [n, captions] : cases) {
        auto* b = f.findChild<QPushButton*>(QStringLiteral("SpeedButton%1").arg(n));
        QTest::mouseClick(b, Qt::LeftButton);
        QMenu* menu = f.lastButtonMenu();
        ASSERT_NE(menu, nullptr) << n;
        EXPECT_TRUE(menu->isVisible()) << n;
        QStringList seen;
        for (QAction* a : menu->actions())
            seen << a->text();
        EXPECT_EQ(seen, captions) << n;
        // Each menu opens 6 px left of its button and 25 px below the button's top, in screen
        // coordinates.
        const QPoint expected = f.mapToGlobal(b->pos() + QPoint(-6, 25));
        // The menu must fit on the screen, so Qt has no reason to move it and its position is the
        // one the window chose.
        ASSERT_TRUE(f.screen()->availableGeometry().contains(QRect(expected, menu->size()))) << n;
        EXPECT_EQ(menu->pos(), expected) << n;
        // Hides the menu before the next button is clicked.
        menu->hide();
    }
}

// MenuItem2 to MenuItem7 map to Skins::fileNames() entries 0 to 5. Choosing one copies that file's
// bytes to default.mskn and applies them as the style sheet.
TEST_F(MainWindow, SkinChoicePersistsThroughDefaultMskn) {
    startClassroom(3);
    const char* items[] = {"MenuItem2", "MenuItem3", "MenuItem4", "MenuItem5", "MenuItem6", "MenuItem7"};
    for (int i = 0; i < 6; ++i) {
        child<QAction>(items[i])->trigger();
        const QByteArray skin = readRaw("skins/" + Skins::fileNames()[i]);
        ASSERT_FALSE(skin.isEmpty());
        EXPECT_EQ(readRaw("default.mskn"), skin) << items[i];
        EXPECT_EQ(form->styleSheet(), QString::fromUtf8(skin)) << items[i];
    }
    child<QAction>("MenuItem5")->trigger();
    // A new window reads default.mskn. MenuItem5 is entry 3, which must be Cool-chinese.mskn.
    form.reset();
    TForm1& again = create();
    EXPECT_EQ(again.styleSheet(), QString::fromUtf8(readRaw("skins/Cool-chinese.mskn")));
    EXPECT_TRUE(dialogs.texts("error").isEmpty());
}

// MenuItem7 is entry 5, Apple-chinese.mskn. With that file removed, the one error is the only
// effect, and the skin of MenuItem2 stays.
TEST_F(MainWindow, MissingSkinFileChangesNothing) {
    startClassroom(3);
    child<QAction>("MenuItem2")->trigger();
    const QByteArray before = readRaw("default.mskn");
    QFile::remove(home.filePath("skins/Apple-chinese.mskn"));
    child<QAction>("MenuItem7")->trigger();
    EXPECT_EQ(dialogs.texts("error").size(), 1);
    EXPECT_EQ(readRaw("default.mskn"), before);
    EXPECT_EQ(form->styleSheet(), QString::fromUtf8(before));
}

// The home has no default.mskn until a skin is chosen, so the style sheet is empty.
TEST_F(MainWindow, NoDefaultSkinMeansThePlainLook) {
    TForm1& f = create();
    EXPECT_TRUE(f.styleSheet().isEmpty());
}

struct PointerCase {
    QPoint at;
    QByteArray cursor;
    const char* report;
};

TEST_F(MainWindow, PointerMovesBecomeReports) {
    TForm1& f = startClassroom(3);
    QList<QByteArray> sent;
    f.links.sendPointerReport = [&](const QByteArray& r) { sent << r; };
    // The reports differ only in the number after '#', which depends on the cursor name. An
    // unknown name and an empty name give the same report as left_ptr.
    const PointerCase cases[] = {
        {{234, 456}, "left_ptr", "state:=512  x:=234 y:=456#-2"},
        {{0, 0}, "xterm", "state:=512  x:=0 y:=0#-4"},
        {{1023, 767}, "watch", "state:=512  x:=1023 y:=767#-11"},
        {{5, 6}, "something-unknown", "state:=512  x:=5 y:=6#-2"},
        {{7, 8}, "", "state:=512  x:=7 y:=8#-2"},
    };
    // moveTo reports whether a message was posted, and it posts nothing before EnableMouseHook.
    EXPECT_FALSE(mouseHook.moveTo({1, 1})); // not enabled: nothing posted
    ASSERT_EQ(f.mouseHook(), &mouseHook);
    f.mouseHook()->EnableMouseHook(&f);
    for (const PointerCase& c : cases) {
        sent.clear();
        cursorName = c.cursor;
        ASSERT_TRUE(mouseHook.moveTo(c.at));
        // The report arrives as a posted event, so it is sent only once events are processed.
        QCoreApplication::processEvents();
        EXPECT_EQ(sent, QList<QByteArray>{c.report}) << c.cursor.constData();
    }
    // A short lParam is ignored.
    sent.clear();
    QCoreApplication::postEvent(&f, new PointerMessage(12345678));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.isEmpty());
    mouseHook.DisableMouseHook();
    EXPECT_FALSE(mouseHook.moveTo({1, 1}));
}

// DzBrushHotKey is registered during start-up. The slide key works only between
// registerSlideHotKey and unregisterSlideHotKey.
TEST_F(MainWindow, HotKeys) {
    TForm1& f = startClassroom(3);
    int frames = 0;
    f.links.slideFrame = [&] { ++frames; };
    ASSERT_TRUE(hotKeys.isRegistered(TForm1::DzBrushHotKey));
    EXPECT_EQ(hotKeys.keys[TForm1::DzBrushHotKey].modifiers, HotKeys::Alt | HotKeys::Shift);
    EXPECT_EQ(hotKeys.keys[TForm1::DzBrushHotKey].keysym, 0xff08ul);
    // press returns true when a registered key matches, and this one runs no handler.
    EXPECT_TRUE(hotKeys.press(HotKeys::Alt | HotKeys::Shift, 0xff08));
    EXPECT_EQ(frames, 0); // registered, no action
    EXPECT_FALSE(hotKeys.press(0, 0xffc8));
    ASSERT_TRUE(f.registerSlideHotKey());
    EXPECT_TRUE(hotKeys.press(0, 0xffc8));
    EXPECT_EQ(frames, 1);
    f.unregisterSlideHotKey();
    EXPECT_FALSE(hotKeys.press(0, 0xffc8));
    EXPECT_EQ(frames, 1);
    // Destroying the window unregisters every key it still held.
    form.reset();
    EXPECT_TRUE(hotKeys.keys.isEmpty());
}

// Stands in for a missing system tray with a button window. It stays hidden while the main window
// is visible and shows when the window hides.
TEST_F(MainWindow, TrayStandInBringsTheWindowBack) {
    TForm1& f = startClassroom(3);
    int clicks = 0;
    f.links.trayClicked = [&] { ++clicks; };
    QPushButton* standIn = f.tray().fallbackWindow();
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->objectName(), QStringLiteral("TrayIcon1"));
    EXPECT_FALSE(standIn->isVisible());
    EXPECT_TRUE(standIn->windowFlags() & Qt::WindowStaysOnTopHint);
    f.hide(); // a screen broadcast hides the window
    EXPECT_TRUE(standIn->isVisible());
    f.tray().setHint("devover");
    EXPECT_EQ(standIn->toolTip(), QStringLiteral("devover"));
    QTest::mouseClick(standIn, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(standIn->isVisible());
}

// A Wayland session's limits sit under the hint in the tooltip; the hint the
// broadcasts test and set stays the hint alone.
TEST_F(MainWindow, TheSessionNoteFollowsEveryHintInTheTooltip) {
    TForm1& f = startClassroom(1);
    QPushButton* standIn = f.tray().fallbackWindow();
    ASSERT_NE(standIn, nullptr);
    f.tray().setNote(QStringLiteral("Wayland"));
    f.tray().setHint(QStringLiteral("devover"));
    EXPECT_EQ(standIn->toolTip(), QStringLiteral("devover\nWayland"));
    EXPECT_EQ(f.tray().hint(), QStringLiteral("devover"));
    // A notification's text ends up at the end of the tooltip.
    f.tray().notify(QStringLiteral("t"), QStringLiteral("F11"));
    EXPECT_TRUE(standIn->toolTip().endsWith(QStringLiteral("F11")));
    // Clearing the note leaves the hint alone in the tooltip.
    f.tray().setNote(QString());
    EXPECT_EQ(standIn->toolTip(), QStringLiteral("devover"));
}

TEST_F(MainWindow, DragsFromOutsideAListViewAreRefused) {
    TForm1& f = startClassroom(3);
    QMimeData mime;
    mime.setText("not a seat");
    // A drag carrying plain text, not a seat from a list view, is refused on entry.
    QDragEnterEvent enter(QPoint(20, 20), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.listView()->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(MainWindow, PixelFormatCodeFollowsTheScreenDepth) {
    const std::pair<int, int> cases[] = {{1, 1},  {4, 2},  {8, 3}, {15, 4}, {16, 5},
                                         {24, 6}, {32, 7}, {2, 0}, {30, 0}, {64, 0}};
    // Each depth needs a new window, because the code is fixed when the window is created. Depths
    // that are not listed give 0.
    for (const auto& [bits, code] : cases) {
        form.reset();
        screenDepth = bits;
        EXPECT_EQ(create().PixelFormatCode, code) << bits << " bits per pixel";
    }
}

TEST_F(MainWindow, WindowFacts) {
    TForm1& f = create();
    // ScreenBitmap has the size of the fixture's screen.
    EXPECT_EQ(f.ScreenBitmap.size(), screen);
    EXPECT_LE(f.LocalComputerName.size(), 15);
    EXPECT_FALSE(f.LocalComputerName.isEmpty());
    EXPECT_TRUE(f.FirstDisplay);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
}

} // namespace

// Outside the anonymous namespace, but in the same file as the MainWindow fixture it uses.
TEST_F(MainWindow, AutoLoginMarkFollowsWhetherTheListenerOpened) {
    writeClassroom(2, "autologin=0\n");
    TForm1& f = start();
    ClassroomLinks links(f.roster(), dialogs, f.iniPath());
    // A no-op pause, so the links never wait.
    links.pause = [](int) {};
    attachClassroomLinks(f, links);
    QAction* entry = child<QAction>("MenuItem28");
    // Another program holds the inbox port without sharing it.
    QUdpSocket squatter;
    // Bound without ShareAddress, so the links' own bind on 1525 fails. The entry stays unticked
    // and reports one error.
    ASSERT_TRUE(squatter.bind(QHostAddress::AnyIPv4, 1525));
    entry->trigger();
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(dialogs.texts("error").size(), 1);
    // With the port free the entry can be ticked, and a second trigger clears the tick.
    squatter.close();
    entry->trigger();
    EXPECT_TRUE(entry->isChecked());
    entry->trigger();
    EXPECT_FALSE(entry->isChecked());
}

TEST(WidgetDialogsTest, SavingOverAnExistingFileAsksNothing) {
    QTemporaryDir dir;
    const QString existing = dir.filePath("class.DAT");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    WidgetDialogs dialogs;
    bool sawDialog = false;
    // saveFileName blocks in the dialog's own event loop. A zero-delay timer runs inside that
    // loop, finds the open modal dialog and answers it.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        sawDialog = true;
        // DontConfirmOverwrite means an existing file is taken without an overwrite question.
        EXPECT_TRUE(d->testOption(QFileDialog::DontConfirmOverwrite));
        d->selectFile(existing);
        QMetaObject::invokeMethod(d, "accept");
    });
    EXPECT_EQ(dialogs.saveFileName("save", "*.DAT", "DAT"), existing);
    EXPECT_TRUE(sawDialog);
}

TEST(WidgetDialogsTest, AnInformationBoxHasItsTitleAndIcon) {
    WidgetDialogs dialogs;
    bool saw = false;
    // Answers the information box from inside its event loop, after checking its title, icon and
    // text.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        saw = true;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("提示信息"));
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(box->text(), QStringLiteral("学生点名信息发送成功！"));
        box->accept();
    });
    dialogs.information(QStringLiteral("学生点名信息发送成功！"), QStringLiteral("提示信息"));
    EXPECT_TRUE(saw);
}
