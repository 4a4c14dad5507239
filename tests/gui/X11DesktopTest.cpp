// X11 hot keys and pointer watcher on a private Xvfb: keys and motion are
// injected with XTest, as a user's keyboard and mouse would produce them.
#include "platform/CursorTable.h"
#include "platform/PointerMessage.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11InputInjector.h"
#include "platform/x11/X11PointerHook.h"
#include "platform/x11/X11WindowTitles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

QString g_display; // empty: no Xvfb, every test skips

// Receives posted pointer messages.
class PointerSink : public QObject {
public:
    QList<long> lParams;
    bool event(QEvent* e) override {
        if (e->type() == registeredMessage("WM_MOUSEPOS")) {
            lParams << static_cast<PointerMessage*>(e)->lParam;
            return true;
        }
        return QObject::event(e);
    }
};

template <typename F> bool waitUntil(F cond, int ms) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A second X connection that plays the user's keyboard and mouse.
class FakeUser {
public:
    FakeUser() : d_(XOpenDisplay(qPrintable(g_display))) {}
    ~FakeUser() {
        if (d_) XCloseDisplay(d_);
    }
    void chord(std::initializer_list<KeySym> keys) {
        for (KeySym k : keys)
            XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, k), True, 0);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, *it), False, 0);
        XSync(d_, False);
    }
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(d_, -1, x, y, 0);
        XSync(d_, False);
    }

private:
    Display* d_;
};

class X11Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_display.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    }
};

TEST_F(X11Desktop, GrabbedKeysReachTheirIdsAndOnlyThose) {
    X11HotKeys keys;
    QSignalSpy spy(&keys, &HotKeys::activated);
    ASSERT_TRUE(keys.registerHotKey(1, HotKeys::Alt | HotKeys::Shift, XK_BackSpace));
    ASSERT_TRUE(keys.registerHotKey(2, 0, XK_F11));
    FakeUser user;
    user.chord({XK_Alt_L, XK_Shift_L, XK_BackSpace});
    ASSERT_TRUE(waitUntil([&] { return spy.size() >= 1; }, 10000));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 1);
    user.chord({XK_F11});
    ASSERT_TRUE(waitUntil([&] { return spy.size() >= 1; }, 10000));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 2);
    // With NumLock on, still the same key.
    user.chord({XK_Num_Lock});
    user.chord({XK_F11});
    ASSERT_TRUE(waitUntil([&] { return spy.size() >= 1; }, 10000));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 2);
    user.chord({XK_Num_Lock});

    keys.unregisterHotKey(2);
    EXPECT_FALSE(keys.isRegistered(2));
    user.chord({XK_F11});                   // no longer grabbed
    user.chord({XK_Shift_L, XK_BackSpace}); // Alt missing
    user.chord({XK_Alt_L, XK_Shift_L, XK_BackSpace});
    ASSERT_TRUE(waitUntil([&] { return spy.size() >= 1; }, 10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
}

TEST_F(X11Desktop, AKeyHeldByAnotherClientIsRefused) {
    // Another program holds Ctrl+F9 (with every lock variant).
    Display* other = XOpenDisplay(qPrintable(g_display));
    ASSERT_NE(other, nullptr);
    const KeyCode f9 = XKeysymToKeycode(other, XK_F9);
    for (unsigned lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(other, f9, ControlMask | lock, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    X11HotKeys keys;
    EXPECT_FALSE(keys.registerHotKey(7, HotKeys::Control, XK_F9));
    EXPECT_FALSE(keys.isRegistered(7));
    // Once released it can be had.
    XCloseDisplay(other);
    EXPECT_TRUE(keys.registerHotKey(7, HotKeys::Control, XK_F9));
}

TEST_F(X11Desktop, PointerWatcherPostsEachNewPosition) {
    X11PointerHook hook;
    PointerSink sink;
    FakeUser user;
    user.moveTo(10, 10);
    hook.EnableMouseHook(&sink);
    ASSERT_TRUE(hook.enabled());
    const QPoint path[] = {{234, 456}, {1023, 767}, {0, 5}};
    for (const QPoint p : path) {
        user.moveTo(p.x(), p.y());
        const long expected = PointerMessage::encode(p);
        ASSERT_TRUE(waitUntil([&] { return sink.lParams.contains(expected); }, 10000))
            << p.x() << "," << p.y();
    }
    EXPECT_TRUE(sink.lParams.contains(102340456L));
    // A standing pointer posts nothing more.
    const qsizetype seen = sink.lParams.size();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(sink.lParams.size(), seen);

    hook.DisableMouseHook();
    EXPECT_FALSE(hook.enabled());
    hook.DisableMouseHook(); // harmless when off
    user.moveTo(300, 300);
    t.restart();
    while (t.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(sink.lParams.contains(PointerMessage::encode({300, 300})));
}

TEST_F(X11Desktop, CursorNameOfTheShapeUnderThePointer) {
    if (!QFile::exists("/usr/share/icons/whiteglass/cursors/xterm"))
        GTEST_SKIP() << "xcursor-themes is not installed";
    QWindow window;
    window.setGeometry(100, 100, 300, 200);
    window.setCursor(Qt::IBeamCursor);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }, 10000));
    X11PointerHook hook;
    FakeUser user;
    user.moveTo(200, 200);
    QByteArray name;
    const bool ibeam = waitUntil(
        [&] {
            name = hook.currentCursorName();
            return cursor_table::idForName(name) == 4;
        },
        10000);
    EXPECT_TRUE(ibeam) << "cursor name: '" << name.constData() << "'";
}

TEST_F(X11Desktop, TopLevelTitlesIncludeFramedClients) {
    QWindow plain;
    plain.setTitle(QStringLiteral("Microsoft NetMeeting - 未在通话中"));
    plain.setGeometry(10, 10, 100, 100);
    plain.show();
    ASSERT_TRUE(waitUntil([&] { return plain.isExposed(); }, 10000));
    // A window manager's frame: an untitled top-level with the titled client inside.
    Display* d = XOpenDisplay(qPrintable(g_display));
    ASSERT_NE(d, nullptr);
    const Window frame = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
    const Window client = XCreateSimpleWindow(d, frame, 0, 0, 40, 40, 0, 0, 0);
    XStoreName(d, client, "framed client");
    XSync(d, False);
    const QStringList titles = X11WindowTitles::topLevelTitles();
    XDestroyWindow(d, frame);
    XCloseDisplay(d);
    EXPECT_TRUE(titles.contains(QStringLiteral("Microsoft NetMeeting - 未在通话中")))
        << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("framed client"))) << titles.join('|').toStdString();
    // Bottom of the stack first: the later window comes later.
    EXPECT_LT(titles.indexOf(QStringLiteral("Microsoft NetMeeting - 未在通话中")),
              titles.indexOf(QStringLiteral("framed client")));
}

// What another client sees of the pointer: position and button mask.
struct PointerState {
    QPoint at;
    unsigned mask = 0;
};
PointerState queryPointer() {
    Display* d = XOpenDisplay(qPrintable(g_display));
    PointerState s;
    if (!d) return s;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &s.mask);
    XCloseDisplay(d);
    s.at = QPoint(rx, ry);
    return s;
}

TEST_F(X11Desktop, InjectedInputMovesThePointerPressesButtonsAndKeys) {
    X11InputInjector injector;
    ASSERT_TRUE(injector.available());
    injector.movePointer(321, 123);
    ASSERT_TRUE(waitUntil([] { return queryPointer().at == QPoint(321, 123); }, 10000));
    const struct {
        InputInjector::Button button;
        unsigned mask;
    } buttons[] = {{InputInjector::Button::Left, Button1Mask}, {InputInjector::Button::Right, Button3Mask}};
    for (const auto& b : buttons) {
        injector.button(b.button, true);
        ASSERT_TRUE(waitUntil([&] { return (queryPointer().mask & b.mask) != 0; }, 10000));
        injector.button(b.button, false);
        ASSERT_TRUE(waitUntil([&] { return (queryPointer().mask & b.mask) == 0; }, 10000));
    }
    // A key by its virtual-key code: F7 is 118; an unknown code does nothing.
    X11HotKeys keys;
    QSignalSpy spy(&keys, &HotKeys::activated);
    ASSERT_TRUE(keys.registerHotKey(4, 0, XK_F7));
    injector.key(0, true);
    injector.key(118, true);
    injector.key(118, false);
    ASSERT_TRUE(waitUntil([&] { return spy.size() >= 1; }, 10000));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 4);
    EXPECT_EQ(X11InputInjector::keysymOf(0x41), static_cast<unsigned long>(XK_a));
    EXPECT_EQ(X11InputInjector::keysymOf(0x10), static_cast<unsigned long>(XK_Shift_L));
    EXPECT_EQ(X11InputInjector::keysymOf(666), 0ul);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir work;
    QProcess xvfb;
    const QString xvfbPath = QStandardPaths::findExecutable("Xvfb");
    if (!xvfbPath.isEmpty()) {
        const QString file = work.filePath("display");
        xvfb.start("sh", {"-c", QString("exec '%1' -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>'%2'")
                                    .arg(xvfbPath, file)});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray n = f.readAll();
                if (n.endsWith('\n')) {
                    g_display = ":" + QString::fromLatin1(n.trimmed());
                    break;
                }
            }
            QThread::msleep(20);
        }
    }
    int rc = 0;
    if (!g_display.isEmpty()) {
        qputenv("DISPLAY", g_display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("XCURSOR_THEME", "whiteglass");
        QGuiApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    } else {
        rc = RUN_ALL_TESTS();
    }
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate(); // our own child, by its PID
        if (!xvfb.waitForFinished(10000)) xvfb.kill();
    }
    return rc;
}
