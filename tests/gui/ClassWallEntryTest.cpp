// The class wall's entries on the main window: the small button beside
// "屏幕监看" (kept beside it through the layout) and the menu entry open the
// wall; closing the wall's window ends it and gives the links back.
#include "ConsoleFixture.h"
#include "console/ClassWallWiring.h"
#include "protocol/ClassroomLinks.h"
#include "viewing/ClassWallView.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QtTest/QTest>

namespace {

class ClassWallEntry : public ConsoleFixture {
protected:
    void attach() {
        writeClassroom(4);
        dialogs.inputAnswers = {"secret"};
        TForm1& f = start();
        links = std::make_unique<ClassroomLinks>(f.roster(), dialogs, f.iniPath());
        monitoring = std::make_unique<viewing::Monitoring>(f.roster(), *links, dialogs);
        wall = std::make_unique<viewing::ClassWall>(f.roster(), *links);
        attachClassWall(f, *wall, *monitoring);
    }
    std::unique_ptr<ClassroomLinks> links;
    std::unique_ptr<viewing::Monitoring> monitoring;
    std::unique_ptr<viewing::ClassWall> wall;
};

TEST_F(ClassWallEntry, ButtonBesideMonitoringAndMenuEntryOpenTheWall) {
    attach();
    auto* monitor = form->findChild<QPushButton*>(QStringLiteral("SpeedButton12"));
    auto* button = form->findChild<QPushButton*>(QStringLiteral("ClassWallButton"));
    ASSERT_NE(monitor, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    // On the right end of the monitoring button, inside the window.
    EXPECT_EQ(button->geometry().top(), monitor->geometry().top());
    EXPECT_EQ(button->geometry().right(), monitor->geometry().right());
    EXPECT_LT(button->width(), monitor->width() / 3);
    EXPECT_TRUE(form->rect().contains(button->geometry()));
    // The layout moves the monitoring button: the wall's follows.
    monitor->move(monitor->x() - 10, monitor->y() + 30);
    EXPECT_EQ(button->geometry().top(), monitor->geometry().top());
    EXPECT_EQ(button->geometry().right(), monitor->geometry().right());

    button->click();
    ASSERT_TRUE(wall->isOpen());
    ASSERT_NE(wall->view(), nullptr);
    EXPECT_EQ(wall->view()->windowTitle(), QStringLiteral("全班屏幕"));
    // Nobody is online: every tile says so, and nothing is fetched.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wall->roundsDone() >= 1; }, 5000));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(wall->tile(k).state, viewing::ClassWall::TileState::Offline) << k;
    EXPECT_EQ(wall->fetchingSeat(), -1);
    wall->view()->close();
    EXPECT_FALSE(wall->isOpen());
    EXPECT_FALSE(links->MonitorReceiving);

    QAction* entry = form->popupMenu()->findChild<QAction*>(QStringLiteral("ClassWallItem"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("全班屏幕(&W)"));
    entry->trigger();
    EXPECT_TRUE(wall->isOpen());
    wall->close();
    EXPECT_FALSE(wall->isOpen());
}

TEST_F(ClassWallEntry, DoubleClickOnAnOfflineTileSaysSoAndKeepsTheWall) {
    attach();
    wall->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wall->roundsDone() >= 1; }, 5000));
    viewing::ClassWallView* v = wall->view();
    ASSERT_NE(v, nullptr);
    const QPoint centre = v->tileRect(1).center();
    QTest::mouseDClick(v, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("尚未登陆！")});
    EXPECT_TRUE(wall->isOpen());
    EXPECT_EQ(monitoring->window(), nullptr);
    wall->close();
}

} // namespace
