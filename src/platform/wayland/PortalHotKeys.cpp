/*
 * Provides global hot keys through the desktop portal's GlobalShortcuts interface over D-Bus.
 * start() reads the interface's version property; version 1 or higher marks keys as offered, moves
 * keys registered while waiting into keys_, and creates a portal session. Each portal call gets a
 * request path from nextRequest(), and onResponse() routes its Response through pending_ by
 * purpose. The session's response stores the handle, subscribes to Activated and binds the keys.
 * Each later registerHotKey() rebinds the whole set, and onActivated() maps a shortcut id back to
 * its registered id.
 */
#include "PortalHotKeys.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <cstdio>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// The bus may first have to start the portal.
constexpr int kActivateMs = 10000;

// One stable id per registration, e.g. 3 gives teacher-hotkey-3; onActivated matches activations
// against it.
QString shortcutId(int id) {
    return QStringLiteral("teacher-hotkey-%1").arg(id);
}

// The portal trigger name for a keysym: 0xffbe to 0xffe0 map to F1 to F35 (0xffc1 gives F4),
// printable ASCII gives the character itself, and anything else gives its hex value.
QString keyName(unsigned long keysym) {
    if (keysym >= 0xffbe && keysym <= 0xffe0) return QStringLiteral("F%1").arg(keysym - 0xffbe + 1);
    if (keysym == 0xff08) return QStringLiteral("BackSpace");
    if (keysym >= 0x20 && keysym < 0x7f) return QString(QChar(char(keysym)));
    return QStringLiteral("0x%1").arg(keysym, 0, 16);
}

} // namespace

PortalHotKeys::PortalHotKeys(QDBusConnection bus, QObject* parent) : HotKeys(parent), bus_(std::move(bus)) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

// The session is closed with an asynchronous call whose reply is not awaited.
PortalHotKeys::~PortalHotKeys() {
    if (!session_.isEmpty())
        bus_.asyncCall(QDBusMessage::createMethodCall(kService, session_, kSession, QStringLiteral("Close")));
}

// Modifiers always come in CTRL, ALT, SHIFT order; e.g. Control and Shift with keysym 0xffc1 give
// CTRL+SHIFT+F4.
QString PortalHotKeys::triggerText(int modifiers, unsigned long keysym) {
    QStringList parts;
    if (modifiers & Control) parts << QStringLiteral("CTRL");
    if (modifiers & Alt) parts << QStringLiteral("ALT");
    if (modifiers & Shift) parts << QStringLiteral("SHIFT");
    parts << keyName(keysym);
    return parts.join(QLatin1Char('+'));
}

// Without a bus connection, checked(false) is emitted at once and no session is made.
void PortalHotKeys::start() {
    if (!bus_.isConnected()) {
        emit checked(false);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kShortcuts << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, kActivateMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        uint version = 0;
        // A failed call or an empty reply leaves version at 0, so the keys count as not offered.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            version = reply.arguments().first().value<QDBusVariant>().variant().toUInt();
        offered_ = version >= 1;
        checked_ = true;
        // Early keys move into keys_ only when the portal offers them. early_ is emptied either
        // way, since checked_ now stops registerHotKey from collecting more.
        if (offered_) keys_.insert(early_);
        early_.clear();
        emit checked(offered_);
        if (offered_) createSession();
    });
}

// Builds the request path from the unique bus name without its leading colon, with dots as
// underscores, plus the token; e.g. :1.42 with the first token gives
// .../request/1_42/teacher_keys1.
QString PortalHotKeys::nextRequest(QVariantMap& options, const QString& purpose) {
    const QString token = QStringLiteral("teacher_keys%1").arg(++tokenCounter_);
    options.insert(QStringLiteral("handle_token"), token);
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    // Subscribed before the call: the Response may follow the reply at once.
    bus_.connect(kService, path, kRequest, QStringLiteral("Response"), this,
                 SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    pending_.insert(path, purpose);
    return path;
}

// Watches only the call's direct reply, and only to log a failure; results arrive through
// onResponse.
void PortalHotKeys::send(const QDBusMessage& call) {
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, member = call.member()] {
        watcher->deleteLater();
        if (watcher->isError())
            std::fprintf(stderr, "teacher: GlobalShortcuts %s failed: %s\n", qPrintable(member),
                         qPrintable(watcher->error().message()));
    });
}

void PortalHotKeys::createSession() {
    QVariantMap options;
    nextRequest(options, QStringLiteral("session"));
    options.insert(QStringLiteral("session_handle_token"), QStringLiteral("teacher_keys"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("CreateSession"));
    call << options;
    send(call);
}

// Sends the whole key set each time. Until the session exists it does nothing; the session's
// response calls it again so keys registered earlier get bound.
void PortalHotKeys::bind() {
    if (session_.isEmpty() || keys_.isEmpty()) return;
    QList<PortalShortcut> shortcuts;
    for (auto it = keys_.cbegin(); it != keys_.cend(); ++it) {
        const QString trigger = triggerText(it->modifiers, it->keysym);
        shortcuts.append({shortcutId(it.key()),
                          {{QStringLiteral("description"), QStringLiteral("teacher %1").arg(trigger)},
                           {QStringLiteral("preferred_trigger"), trigger}}});
    }
    QVariantMap options;
    nextRequest(options, QStringLiteral("bind"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("BindShortcuts"));
    // The arguments are the session handle, the shortcuts as (id, options) pairs, an empty parent
    // window and the request options.
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts) << QString()
         << options;
    send(call);
}

bool PortalHotKeys::registerHotKey(int id, int modifiers, unsigned long keysym) {
    // Returns false until the portal is confirmed. Once the check is done and the portal is
    // missing, keys are not remembered at all.
    if (!offered_) {
        // Keys asked for at start, before the portal answered, are bound
        // once it offers them; the caller meanwhile acts as without them.
        if (!checked_) early_.insert(id, {modifiers, keysym});
        return false;
    }
    // Registering an id again replaces its key, and the whole set is rebound.
    keys_.insert(id, {modifiers, keysym});
    bind();
    return true;
}

void PortalHotKeys::unregisterHotKey(int id) {
    // The portal cannot unbind one key: an activation of a removed id is dropped.
    keys_.remove(id);
    early_.remove(id);
}

void PortalHotKeys::onResponse(uint response, const QVariantMap& results, const QDBusMessage& message) {
    // take() removes the path, so a second Response for it, or one for an unknown path, is
    // ignored.
    const QString purpose = pending_.take(message.path());
    if (purpose.isEmpty()) return;
    bus_.disconnect(kService, message.path(), kRequest, QStringLiteral("Response"), this,
                    SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    // A non-zero response means the portal refused or failed; the request's purpose is logged and
    // nothing changes.
    if (response != 0) {
        std::fprintf(stderr, "teacher: GlobalShortcuts portal refused %s (%u)\n", qPrintable(purpose),
                     response);
        return;
    }
    // Only the session's response needs handling; a successful bind needs nothing more.
    if (purpose == QLatin1String("session")) {
        session_ = results.value(QStringLiteral("session_handle")).toString();
        if (session_.isEmpty()) return;
        // Activated is subscribed only once a session exists; onActivated checks the session
        // argument against session_.
        bus_.connect(kService, kPath, kShortcuts, QStringLiteral("Activated"), this,
                     SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        bind();
        emit sessionReady();
    }
}

void PortalHotKeys::onActivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong,
                                const QVariantMap&) {
    // Activations from another session, or for ids removed since, are dropped.
    if (session.path() != session_) return;
    for (auto it = keys_.cbegin(); it != keys_.cend(); ++it)
        if (shortcutId(it.key()) == shortcut) {
            emit activated(it.key());
            return;
        }
}

} // namespace platform
