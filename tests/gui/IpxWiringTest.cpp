// The IPX broadcast joined to the main window: its menu entries and the tray
// icon, whose click stops a running IPX broadcast and sets the hint back.
#include "console/IpxWiring.h"
#include "../unit/screen/ScreenTestSupport.h"
#include "ConsoleFixture.h"
#include "broadcast/ScreenBroadcast.h"
#include "console/BroadcastWiring.h"
#include "console/TrayControl.h"
#include "ipx/IpxBroadcast.h"
#include "protocol/ClassroomLinks.h"

namespace {

using IpxWiring = ConsoleFixture;
using broadcast::ScreenBroadcast;

TEST_F(IpxWiring, TheTrayStopsARunningIpxBroadcast) {
    TForm1& f = create();
    ClassroomLinks classroom(f.roster(), dialogs, f.iniPath());
    screen::fx::FakeGrabber grabber;
    grabber.screen.reset(64, 48, 32);
    ScreenBroadcast b(f.roster(), classroom, dialogs, f.iniPath(), grabber);
    attachScreenBroadcast(f, b, dialogs);
    ipx::IpxBroadcast x(f.roster(), classroom, dialogs, b, grabber, nullptr);
    attachIpxBroadcast(f, x, b, {});

    dialogs.confirmAnswers.push_back(false); // the menu entry asks first
    f.CustomItem9Click();
    EXPECT_EQ(dialogs.texts("confirm").value(0), QStringLiteral("提示信息|是否要用IPX/SPX协议屏幕广播？"));

    // As the start leaves it, without opening sockets here.
    b.BroadcastMode = ScreenBroadcast::IpxBroadcast;
    b.BroadcastRunning = true;
    x.desk.setTrayHint(ScreenBroadcast::runningHint());
    EXPECT_EQ(f.tray().hint(), ScreenBroadcast::runningHint());
    bool stopped = false;
    QObject::connect(&x, &ipx::IpxBroadcast::stopped, [&] { stopped = true; });
    f.TrayIcon1Click();
    EXPECT_TRUE(stopped) << "the tray click did not reach the IPX broadcast";
    EXPECT_FALSE(b.BroadcastRunning);
    EXPECT_TRUE(dialogs.log.join('\n').contains(QStringLiteral("成功停止IPX/SPX屏幕广播！")));
    EXPECT_EQ(f.tray().hint(), ScreenBroadcast::idleHint());
}

} // namespace
