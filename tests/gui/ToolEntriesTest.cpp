// The main window's entries of the remote command, process viewer,
// discussion and cinema reach their features (windows opened, texts shown).
#include "ConsoleFixture.h"
#include "commands/ClassroomTools.h"
#include "commands/TTaoLunf.h"
#include "commands/TYuanCf.h"
#include "commands/cinema/TTmovieF.h"
#include "platform/FileShares.h"
#include "platform/MediaPlayer.h"
#include "protocol/ClassroomLinks.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

struct NoShares : FileShares {
    QString add(const QString&, const QString&) override { return {}; }
    QString remove(const QString&) override { return {}; }
    QStringList list() override { return {}; }
};

struct StillPlayer : MediaPlayer {
    QWidget* videoWidget() override { return new QWidget; }
    void setFileName(const QString&) override {}
    double currentPosition() const override { return 0; }
    void setCurrentPosition(double) override {}
    double duration() const override { return 0; }
    void setPlayCount(int) override {}
    void setFullScreen() override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    QString errorText() const override { return {}; }
    bool isPlaying() const override { return false; }
};

class ToolEntries : public ConsoleFixture {
protected:
    void attach() {
        writeClassroom(4);
        dialogs.inputAnswers = {"secret"};
        TForm1& f = start();
        links = std::make_unique<ClassroomLinks>(f.roster(), dialogs, f.iniPath());
        ToolContext context(f.roster(), dialogs, *links, &f);
        context.computerName = [] { return QByteArray("ROOM-T"); };
        context.runModal = [this](QDialog& d) { opened << QString::fromLatin1(d.metaObject()->className()); };
        Cinema::Platform platform;
        platform.shares = &shares;
        platform.makePlayer = [] { return std::make_unique<StillPlayer>(); };
        platform.programDir = home.path();
        tools = std::make_unique<ClassroomTools>(context, platform);
        tools->cinema.startDetached = [this](const QString& program, const QString&) {
            started << program;
            return QString();
        };
        f.tools = tools.get();
        dialogs.log.clear();
    }
    void trigger(const char* action) { form->findChild<QAction*>(QString::fromLatin1(action))->trigger(); }
    void click(const char* button) { form->findChild<QPushButton*>(QString::fromLatin1(button))->click(); }

    NoShares shares;
    std::unique_ptr<ClassroomLinks> links;
    std::unique_ptr<ClassroomTools> tools;
    QStringList opened, started;
};

TEST_F(ToolEntries, EveryEntryReachesItsFeature) {
    attach();
    const QString none = QStringLiteral("message: 没有选择任何学生！");
    trigger("MenuItem39"); // no selection needed
    trigger("MenuItem38");
    click("SpeedButton6");
    trigger("CustomItem5");
    trigger("CustomItem6"); // works without a selection
    EXPECT_EQ(opened, QStringList{"TYuanCf"});
    EXPECT_EQ(dialogs.log,
              (QStringList{QStringLiteral("message: 没有选择任何学生或不能选择多个学生！"), none, none}));
    EXPECT_EQ(started, QStringList{home.filePath("EMovie/Vcdplay")});

    // One seat selected, though offline: the windows open; nothing is asked of it.
    form->roster().setSelected(2, true);
    dialogs.log.clear();
    trigger("MenuItem38");
    click("SpeedButton6");
    trigger("CustomItem5");
    EXPECT_EQ(opened, (QStringList{"TYuanCf", "TTaoLunf", "TTmovieF"}));
    EXPECT_TRUE(dialogs.log.isEmpty()) << dialogs.log.join("|").toStdString();
}

TEST_F(ToolEntries, DiscussionListsTheTeacherAndTheSelectedOnlineSeats) {
    attach();
    form->roster().setSelected(0, true);
    form->roster().setSelected(1, true);
    form->roster().setIcon(1, SeatIcon::Online);
    form->roster().setIcon(3, SeatIcon::Online);
    const QByteArray list = tools->discussion.participantList();
    const QByteArray seat1 = form->roster().info(1).student + ":>" + form->roster().info(1).computer + "\r\n";
    EXPECT_EQ(list, QByteArray("\xbd\xcc\xca\xa6\xbb\xfa:ROOM-T\r\n") + seat1); // 教师机
}

} // namespace
