#pragma once
// Hot keys through the desktop's GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts). Whether the portal offers the
// interface is asked at start without waiting; until it answers yes every
// registration fails, as with NoGlobalHotKeys, so a desktop without it
// keeps the tray stop. Keys registered before the answer are bound once
// the portal offers them. Main thread.
#include "platform/HotKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QVariantMap>

namespace platform {

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap options;
};

inline QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
    arg.beginStructure();
    arg << s.id << s.options;
    arg.endStructure();
    return arg;
}

inline const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
    arg.beginStructure();
    arg >> s.id >> s.options;
    arg.endStructure();
    return arg;
}

class PortalHotKeys : public HotKeys {
    Q_OBJECT
public:
    explicit PortalHotKeys(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalHotKeys() override;

    // Asks for the interface's version and, where offered, opens a session.
    void start();
    bool offered() const { return offered_; }

    bool registerHotKey(int id, int modifiers, unsigned long keysym) override;
    void unregisterHotKey(int id) override;
    bool isRegistered(int id) const override { return keys_.contains(id); }

    // The desktop's trigger text for a key ("ALT+SHIFT+BackSpace", "F11").
    static QString triggerText(int modifiers, unsigned long keysym);

signals:
    // The portal answered: offered or not (no session yet when offered).
    void checked(bool offered);
    // The session is open and the keys so far were handed to the desktop.
    void sessionReady();

private slots:
    void onResponse(uint response, const QVariantMap& results, const QDBusMessage& message);
    void onActivated(const QDBusObjectPath& session, const QString& shortcutId, qulonglong timestamp,
                     const QVariantMap& options);

private:
    struct Key {
        int modifiers;
        unsigned long keysym;
    };
    QString nextRequest(QVariantMap& options, const QString& purpose);
    // A call whose failure is only logged: its answer comes as a Response.
    void send(const QDBusMessage& call);
    void createSession();
    void bind();

    QDBusConnection bus_;
    bool offered_ = false;
    bool checked_ = false;
    QMap<int, Key> early_;
    QString session_;
    QMap<int, Key> keys_;
    int tokenCounter_ = 0;
    // Request path -> what its Response answers ("session" / "bind").
    QMap<QString, QString> pending_;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::PortalShortcut)
