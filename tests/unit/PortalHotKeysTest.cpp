/*
 * Tests PortalHotKeys against a fake GlobalShortcuts portal on a private bus. The fake records
 * each call, returns a request path, and then emits Response on that path on a later event-loop
 * turn, which is the order a real client has to handle. The tests check that a key asked for early
 * is bound once the session exists, that a later key causes a second bind, that only this
 * session's known ids activate, and that without the interface every key is refused.
 */
#include "platform/wayland/PortalHotKeys.h"
#include "PortalFixture.h"

#include <QDBusMetaType>
#include <QTimer>
#include <gtest/gtest.h>

using platform::PortalHotKeys;
using platform::PortalShortcut;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The GlobalShortcuts portal as the desktop would offer it: records the
// calls and answers each request with a Response on its request object.
class FakeShortcutsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    // Keeps its own connection so it can emit Response and Activated signals itself.
    explicit FakeShortcutsPortal(QDBusConnection bus) : bus_(std::move(bus)) {}
    uint version() const { return 1; }

    // Method names in the order they arrived, shown in the failure message when a wait times out.
    QStringList calls;
    QString session;
    // The session path and shortcut list from the most recent BindShortcuts; each call replaces
    // them.
    QString boundSession;
    QList<PortalShortcut> bound;

    void activate(const QString& sessionPath, const QString& id) {
        QDBusMessage sig = QDBusMessage::createSignal(
            kPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Activated"));
        // Activated carries the session path, the shortcut id, a timestamp of 1 and empty options.
        sig << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << qulonglong(1) << QVariantMap();
        bus_.send(sig);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& msg) {
        calls << QStringLiteral("CreateSession");
        // For example, a caller named ":1.5" with token "t" gets kPath + "/session/1_5/t".
        session = kPath + QStringLiteral("/session/") + sender(msg) + QLatin1Char('/') +
                  options.value(QStringLiteral("session_handle_token")).toString();
        return respond(msg, options, {{QStringLiteral("session_handle"), session}});
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& sessionPath,
                                  const QList<platform::PortalShortcut>& shortcuts, const QString&,
                                  const QVariantMap& options, const QDBusMessage& msg) {
        calls << QStringLiteral("BindShortcuts");
        boundSession = sessionPath.path();
        bound = shortcuts;
        return respond(msg, options, {});
    }

private:
    static QString sender(const QDBusMessage& msg) {
        // Drops the leading ':' of a unique bus name and turns dots into underscores, so ":1.42"
        // becomes "1_42".
        QString s = msg.service().mid(1);
        return s.replace(QLatin1Char('.'), QLatin1Char('_'));
    }
    QDBusObjectPath respond(const QDBusMessage& msg, const QVariantMap& options, const QVariantMap& results) {
        const QString path = kPath + QStringLiteral("/request/") + sender(msg) + QLatin1Char('/') +
                             options.value(QStringLiteral("handle_token")).toString();
        // The signal is deferred to the next loop turn so the method reply carrying the path
        // reaches the client before the Response does.
        QTimer::singleShot(0, this, [this, path, results] {
            QDBusMessage sig = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            // A response code of 0 plus the results map, for example the session_handle from
            // CreateSession.
            sig << uint(0) << results;
            bus_.send(sig);
        });
        return QDBusObjectPath(path);
    }
    QDBusConnection bus_;
};

class PortalHotKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        // Lets the shortcut list be marshalled in BindShortcuts arguments on this side of the bus.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        bus = std::make_unique<PrivateBus>();
        if (!bus->ok()) GTEST_SKIP() << "no dbus-daemon";
        fakeBus = bus->fake();
        // The service name is claimed on every test. The portal object is exported only by
        // offerPortal, so a test that skips it offers the name without the interface.
        ASSERT_TRUE(fakeBus.registerService(kService));
    }
    void TearDown() override {
        // Deletes the fake before PrivateBus closes the connections and stops the daemon.
        portal.reset();
        bus.reset();
    }
    void offerPortal() {
        portal = std::make_unique<FakeShortcutsPortal>(fakeBus);
        ASSERT_TRUE(fakeBus.registerObject(
            kPath, portal.get(), QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    }
    std::unique_ptr<PrivateBus> bus;
    // An invalid connection until SetUp replaces it with the fake side of the bus.
    QDBusConnection fakeBus{QString()};
    std::unique_ptr<FakeShortcutsPortal> portal;
};

TEST_F(PortalHotKeysTest, BindsTheConsoleKeysAndDeliversActivations) {
    offerPortal();
    PortalHotKeys keys(bus->client());
    bool answered = false, ready = false;
    QObject::connect(&keys, &PortalHotKeys::checked, [&](bool offered) {
        answered = true;
        EXPECT_TRUE(offered);
    });
    QObject::connect(&keys, &PortalHotKeys::sessionReady, [&] { ready = true; });
    // Asked for before the portal answered: refused now, bound once offered.
    EXPECT_FALSE(keys.registerHotKey(1, PortalHotKeys::Alt | PortalHotKeys::Shift, 0xff08));
    keys.start();
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_TRUE(keys.isRegistered(1));
    ASSERT_TRUE(waitUntil([&] { return ready && !portal->bound.isEmpty(); }))
        << portal->calls.join(QLatin1Char(' ')).toStdString() << " ready " << ready;
    // Once the session exists, a new key is accepted right away and is bound together with the
    // earlier one, so the fake then holds two shortcuts.
    EXPECT_TRUE(keys.registerHotKey(2, 0, 0xffc8));
    ASSERT_TRUE(waitUntil([&] { return portal->bound.size() == 2; }));

    EXPECT_EQ(portal->calls, (QStringList{QStringLiteral("CreateSession"), QStringLiteral("BindShortcuts"),
                                          QStringLiteral("BindShortcuts")}));
    EXPECT_EQ(portal->boundSession, portal->session);
    QStringList triggers;
    for (const PortalShortcut& s : portal->bound)
        triggers << s.options.value(QStringLiteral("preferred_trigger")).toString();
    // Shortcuts arrive in registration order, each with its desktop-style trigger name.
    EXPECT_EQ(triggers, (QStringList{QStringLiteral("ALT+SHIFT+BackSpace"), QStringLiteral("F11")}));

    QList<int> fired;
    QObject::connect(&keys, &HotKeys::activated, [&](int id) { fired << id; });
    // Another session's activation and an unknown id are not the console's.
    portal->activate(portal->session + QStringLiteral("_other"), portal->bound[1].id);
    portal->activate(portal->session, QStringLiteral("unknown"));
    // Of these three, only this activation matches both the session and a known id, so fired
    // starts with 2.
    portal->activate(portal->session, portal->bound[1].id);
    ASSERT_TRUE(waitUntil([&] { return !fired.isEmpty(); }));
    keys.unregisterHotKey(2);
    EXPECT_FALSE(keys.isRegistered(2));
    // Id 2 is no longer registered, so only the activation for id 1 adds to fired.
    portal->activate(portal->session, portal->bound[1].id);
    portal->activate(portal->session, portal->bound[0].id);
    ASSERT_TRUE(waitUntil([&] { return fired.size() >= 2; }));
    EXPECT_EQ(fired, (QList<int>{2, 1}));
}

TEST_F(PortalHotKeysTest, PortalWithoutTheInterfaceRefusesEveryKey) {
    PortalHotKeys keys(bus->client());
    bool answered = false, offered = true;
    QObject::connect(&keys, &PortalHotKeys::checked, [&](bool o) {
        answered = true;
        offered = o;
    });
    // Before the answer, too, a key is refused: the caller falls back at once.
    EXPECT_FALSE(keys.registerHotKey(2, 0, 0xffc8));
    keys.start();
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(offered);
    EXPECT_FALSE(keys.isRegistered(2));
    EXPECT_FALSE(keys.registerHotKey(2, 0, 0xffc8));
    EXPECT_FALSE(keys.isRegistered(2));
}

// Modifiers come first in upper case and are joined by '+'. A plain character is kept as it was
// given, for example 'a' stays lower case.
TEST(PortalHotKeysTrigger, NamesKeysAsTheDesktopDoes) {
    EXPECT_EQ(PortalHotKeys::triggerText(PortalHotKeys::Alt | PortalHotKeys::Shift, 0xff08),
              QStringLiteral("ALT+SHIFT+BackSpace"));
    EXPECT_EQ(PortalHotKeys::triggerText(0, 0xffc8), QStringLiteral("F11"));
    EXPECT_EQ(PortalHotKeys::triggerText(PortalHotKeys::Control, 'a'), QStringLiteral("CTRL+a"));
}

} // namespace

#include "PortalHotKeysTest.moc"
