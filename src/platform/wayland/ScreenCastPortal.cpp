/*
 * Drives the ScreenCast portal over the session bus: CreateSession, SelectSources for one monitor
 * with the best cursor mode the portal offers, then Start, each a Request whose answer arrives as
 * a Response signal. open() runs these in order through nested event loops, stores the restore
 * token from Start in the token file, takes the node and size of the first stream with a non-zero
 * node, and opens a PipeWire remote whose duplicated fd takeRemoteFd hands out. close() may run
 * inside any of these waits: it marks the open as cancelled, quits the current loop and sends
 * Close for the session without waiting. The session's Closed signal clears the session and emits
 * closed.
 */
#include "ScreenCastPortal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// The source type, cursor modes and persist mode are portal bit values; cursorMode_ holds exactly
// one cursor value.
constexpr unsigned kMonitor = 1;
constexpr unsigned kCursorHidden = 1, kCursorEmbedded = 2, kCursorMetadata = 4;
constexpr unsigned kPersistUntilRevoked = 2;
// A portal that answers at all answers a plain call at once; the event loop
// runs meanwhile, so one that hangs freezes nothing but this wait, and the
// margin is for a machine under load.
constexpr int kQuickMs = 8000;
// The bus may first have to start the portal.
constexpr int kActivateMs = 10000;
// The teacher may read the desktop's question before answering it.
constexpr int kConsentMs = 300000;

// The reply, or an error once `ms` passed; events are dispatched meanwhile.
QDBusMessage callAndWait(const QDBusMessage& call, int ms) {
    // The local deadline is a second longer than the bus timeout given to asyncCall, as a backstop
    // in case neither a reply nor an error arrives.
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, ms));
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        deadline.start(ms + 1000);
        loop.exec();
    }
    // Still unfinished means the backstop fired; a synthetic NoReply error lets callers handle it
    // like any other error reply.
    if (!watcher.isFinished())
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                         QStringLiteral("no answer"));
    return watcher.reply();
}

QDBusMessage propertyCall(const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kScreenCast << name;
    return get;
}

QVariant propertyOf(const QDBusMessage& reply) {
    // An error or empty reply gives an invalid QVariant whose toUInt() is 0, so a missing property
    // reads as version 0.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QString cancelledText() {
    return QStringLiteral("屏幕共享请求在桌面答复前已取消。");
}

QVariant portalProperty(const QString& name, int ms = kQuickMs) {
    return propertyOf(callAndWait(propertyCall(name), ms));
}

} // namespace

ScreenCastPortal::ScreenCastPortal(QString tokenFile, QObject* parent)
    : QObject(parent), tokenFile_(std::move(tokenFile)) {}

ScreenCastPortal::~ScreenCastPortal() {
    close();
    if (remoteFd_ >= 0) ::close(remoteFd_);
}

bool ScreenCastPortal::available() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // The portal is started on demand by the bus: the first call may wait for that.
    const bool running = bus.interface()->isServiceRegistered(kService).value();
    // Version 0 (no portal, an error or a timeout) counts as unavailable.
    return portalProperty(QStringLiteral("version"), running ? kQuickMs : kActivateMs).toUInt() >= 1;
}

void ScreenCastPortal::checkAvailable(QObject* context, std::function<void(bool)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Answered through the event loop, so done never runs before checkAvailable returns, on
        // either path.
        QTimer::singleShot(0, context, [done] { done(false); });
        return;
    }
    // The watcher is parented to context, so destroying context deletes it and done is then never
    // called.
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(propertyCall(QStringLiteral("version")), kActivateMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(propertyOf(watcher->reply()).toUInt() >= 1);
    });
}

QString ScreenCastPortal::defaultTokenFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/teacher/screencast-restore-token");
}

QString ScreenCastPortal::requestPath(const QString& token) const {
    // The unique bus name loses its leading ':' and '.' becomes '_': ':1.42' with token
    // 'teacher123_1' gives '/org/freedesktop/portal/desktop/request/1_42/teacher123_1', the path
    // the portal gives the Request.
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

QString ScreenCastPortal::readToken() const {
    QFile f(tokenFile_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A missing or unreadable file gives an empty token, which open() then does not offer.
    return QString::fromUtf8(f.readAll()).trimmed();
}

void ScreenCastPortal::storeToken(const QString& token) {
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed write
    // keeps the previous token; the file is owner-only.
    QDir().mkpath(QFileInfo(tokenFile_).absolutePath());
    QSaveFile f(tokenFile_);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(token.toUtf8() + '\n');
    // True only when the commit succeeded.
    storedToken_ = f.commit();
}

void ScreenCastPortal::onResponse(uint response, const QVariantMap& results) {
    // Only records the answer; request()'s poll timer sees responded_ and quits its loop.
    responded_ = true;
    response_ = response;
    results_ = results;
}

void ScreenCastPortal::onSessionClosed(const QVariantMap&) {
    // Cleared first, so a close() run from a handler of closed sends no Close for a session the
    // portal already ended.
    session_.clear();
    emit closed();
}

bool ScreenCastPortal::request(const QString& method, const QList<QVariant>& leading, QVariantMap options,
                               int timeoutMs, QVariantMap& results) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Unique per process and call, e.g. pid 1234 on the third token gives 'teacher1234_3'; the
    // counter is shared with open()'s session_handle_token.
    const QString token = QStringLiteral("teacher%1_%2").arg(::getpid()).arg(++tokenCounter_);
    options.insert(QStringLiteral("handle_token"), token);
    const QString path = requestPath(token);
    responded_ = false;
    // Subscribed before the call is sent, so a Response that follows the reply at once is not
    // missed.
    bus.connect(kService, path, kRequest, QStringLiteral("Response"), this,
                SLOT(onResponse(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
    QList<QVariant> args = leading;
    args << options;
    call.setArguments(args);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // First wait: only for the method's reply carrying the Request handle, bounded by kQuickMs.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kQuickMs));
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    deadline.start(kQuickMs);
    waiting_ = &loop;
    const auto unhook = qScopeGuard([this] { waiting_ = nullptr; });
    // A close() during the wait sets cancelled_ and quits this loop through waiting_.
    if (!watcher.isFinished() && !cancelled_) loop.exec();
    if (cancelled_ || watcher.isError() || !watcher.isFinished()) {
        bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), this,
                       SLOT(onResponse(uint, QVariantMap)));
        failure_ = cancelled_ ? cancelledText()
                              : QStringLiteral("桌面的屏幕共享门户没有应答（%1: %2）。")
                                    .arg(method, watcher.error().message());
        return false;
    }
    // Second wait, for the Response: onResponse does not quit the loop itself, so a 10 ms poll of
    // responded_ does.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (responded_) loop.quit();
    });
    poll.start(10);
    // timeoutMs is kQuickMs for the setup steps and kConsentMs for Start, where the teacher
    // answers the desktop's dialog.
    deadline.start(timeoutMs);
    while (!responded_ && deadline.isActive() && !cancelled_)
        loop.exec();
    bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), this,
                   SLOT(onResponse(uint, QVariantMap)));
    if (cancelled_) {
        failure_ = cancelledText();
        return false;
    }
    if (!responded_) {
        failure_ = QStringLiteral("桌面没有答复屏幕共享请求（%1）。").arg(method);
        return false;
    }
    // Portal response codes: 0 is success, 1 is cancelled by the user, any other value is another
    // failure.
    if (response_ == 1) {
        failure_ = QStringLiteral("屏幕共享被拒绝：没有得到共享屏幕的许可。");
        return false;
    }
    if (response_ != 0) {
        failure_ = QStringLiteral("桌面无法共享屏幕（%1 失败）。").arg(method);
        return false;
    }
    results = results_;
    return true;
}

bool ScreenCastPortal::open() {
    // The previous session is closed before opening_ is set, so this close() cannot mark the new
    // open as cancelled.
    close();
    cancelled_ = false;
    opening_ = true;
    const auto done = qScopeGuard([this] { opening_ = false; });
    failure_.clear();
    offeredToken_ = storedToken_ = false;
    node_ = 0;
    size_ = {};
    // May wait up to kActivateMs while the bus starts the portal.
    if (!available()) {
        failure_ =
            QStringLiteral("此桌面没有屏幕共享门户（org.freedesktop.portal.ScreenCast），无法读取屏幕。");
        return false;
    }
    const unsigned version = portalProperty(QStringLiteral("version")).toUInt();
    const unsigned modes = portalProperty(QStringLiteral("AvailableCursorModes")).toUInt();
    // Prefers metadata, then embedded, then hidden: modes 3 (hidden and embedded) gives embedded,
    // and a failed read gives 0 and so hidden.
    cursorMode_ = (modes & kCursorMetadata)   ? kCursorMetadata
                  : (modes & kCursorEmbedded) ? kCursorEmbedded
                                              : kCursorHidden;

    QVariantMap results;
    // CreateSession takes its own session_handle_token besides the handle_token request() adds.
    QVariantMap create{{QStringLiteral("session_handle_token"),
                        QStringLiteral("teacher%1_%2").arg(::getpid()).arg(++tokenCounter_)}};
    if (!request(QStringLiteral("CreateSession"), {}, create, kQuickMs, results)) return false;
    session_ = results.value(QStringLiteral("session_handle")).toString();
    if (session_.isEmpty()) {
        failure_ = QStringLiteral("桌面的屏幕共享门户没有建立会话。");
        return false;
    }
    // Watching Closed lets a share stopped from the desktop reach onSessionClosed and the closed
    // signal.
    QDBusConnection::sessionBus().connect(kService, session_, kSession, QStringLiteral("Closed"), this,
                                          SLOT(onSessionClosed(QVariantMap)));
    const QDBusObjectPath session(session_);

    QVariantMap select{{QStringLiteral("types"), kMonitor},
                       {QStringLiteral("multiple"), false},
                       {QStringLiteral("cursor_mode"), cursorMode_}};
    // Only from interface version 4 is the share asked to persist until revoked and a stored token
    // offered; below that neither option is sent.
    if (version >= 4) {
        select.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        const QString token = readToken();
        if (!token.isEmpty()) {
            select.insert(QStringLiteral("restore_token"), token);
            offeredToken_ = true;
        }
    }
    if (!request(QStringLiteral("SelectSources"), {QVariant::fromValue(session)}, select, kQuickMs, results))
        return false;
    // Start's second argument is the parent window identifier, empty here; the long timeout leaves
    // time to answer the consent dialog.
    if (!request(QStringLiteral("Start"), {QVariant::fromValue(session), QString()}, {}, kConsentMs, results))
        return false;

    // A new token from Start replaces the stored one; no token leaves the file as it is.
    const QString newToken = results.value(QStringLiteral("restore_token")).toString();
    if (!newToken.isEmpty()) storeToken(newToken);
    const QDBusArgument streams = results.value(QStringLiteral("streams")).value<QDBusArgument>();
    streams.beginArray();
    // Stops at the first stream with a non-zero node.
    while (!streams.atEnd() && node_ == 0) {
        streams.beginStructure();
        uint node = 0;
        QVariantMap props;
        streams >> node >> props;
        streams.endStructure();
        node_ = node;
        // size is a structure of two ints, read by hand; without it size_ stays empty.
        if (props.contains(QStringLiteral("size"))) {
            const QDBusArgument sizeArg = props.value(QStringLiteral("size")).value<QDBusArgument>();
            int w = 0, h = 0;
            sizeArg.beginStructure();
            sizeArg >> w >> h;
            sizeArg.endStructure();
            size_ = QSize(w, h);
        }
    }
    if (node_ == 0) {
        failure_ = QStringLiteral("桌面没有给出要共享的屏幕。");
        return false;
    }
    QDBusMessage remote =
        QDBusMessage::createMethodCall(kService, kPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    remote << QVariant::fromValue(session) << QVariantMap();
    // A QDBusReply built from an error is invalid; both the reply and the descriptor it carries
    // are checked.
    const QDBusReply<QDBusUnixFileDescriptor> fd = callAndWait(remote, kQuickMs);
    if (!fd.isValid() || !fd.value().isValid()) {
        failure_ = QStringLiteral("无法连接 PipeWire（%1）。").arg(fd.error().message());
        return false;
    }
    // close() may have run during the wait above; a cancelled open hands out no descriptor.
    if (cancelled_) {
        failure_ = cancelledText();
        return false;
    }
    // The QDBusUnixFileDescriptor closes its own copy when destroyed, so a duplicate is kept; the
    // destructor closes it if takeRemoteFd never took it.
    remoteFd_ = ::dup(fd.value().fileDescriptor());
    return remoteFd_ >= 0;
}

int ScreenCastPortal::takeRemoteFd() {
    // Leaves -1, so the destructor does not close a descriptor now owned by the caller.
    const int fd = remoteFd_;
    remoteFd_ = -1;
    return fd;
}

void ScreenCastPortal::close() {
    // During open() this makes open() and request() stop with the cancelled text at their next
    // check.
    if (opening_) cancelled_ = true;
    if (waiting_) waiting_->quit();
    if (session_.isEmpty()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(kService, session_, kSession, QStringLiteral("Closed"), this,
                   SLOT(onSessionClosed(QVariantMap)));
    // Nothing waits for the answer: a portal that hangs cannot hold the stop.
    bus.send(QDBusMessage::createMethodCall(kService, session_, kSession, QStringLiteral("Close")));
    session_.clear();
}

} // namespace platform
