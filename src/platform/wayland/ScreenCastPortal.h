#pragma once
// The desktop's ScreenCast portal (org.freedesktop.portal.ScreenCast) on the
// session bus: one session that shares one whole monitor as a PipeWire
// stream. The teacher consents once: the session is persistent and its
// restore token is kept in a file of the teacher's home and offered on the
// next start. Main thread; open() dispatches events while it waits for the
// desktop and the teacher.
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace platform {

class ScreenCastPortal : public QObject {
    Q_OBJECT
public:
    // tokenFile: where the restore token is kept (created on demand).
    explicit ScreenCastPortal(QString tokenFile, QObject* parent = nullptr);
    ~ScreenCastPortal() override;

    // Whether the session bus has a portal with the ScreenCast interface;
    // events are dispatched while it waits (at most a few seconds).
    static bool available();
    // The same without waiting: `done` runs later, from the event loop.
    static void checkAvailable(QObject* context, std::function<void(bool found)> done);
    // The token file under $XDG_CONFIG_HOME (or ~/.config).
    static QString defaultTokenFile();

    // Asks for the stream. True with remoteFd() (owned by the caller from
    // then on), node() and streamSize(); false with failure() set.
    bool open();
    // Ends the session (the desktop's sharing indicator goes out).
    void close();

    int takeRemoteFd();
    unsigned node() const { return node_; }
    QSize streamSize() const { return size_; }
    QString failure() const { return failure_; }
    // Whether a stored token was offered / a new one stored by the last open().
    bool offeredToken() const { return offeredToken_; }
    bool storedToken() const { return storedToken_; }
    // Cursor mode asked for: 4 metadata, 2 embedded, 1 hidden.
    unsigned cursorMode() const { return cursorMode_; }

signals:
    // The desktop closed the session (the teacher stopped the share).
    void closed();

private slots:
    void onResponse(uint response, const QVariantMap& results);
    void onSessionClosed(const QVariantMap& details);

private:
    // Calls a portal method that answers through a Request object and waits
    // for its Response. False with failure_ set when it fails or is refused.
    bool request(const QString& method, const QList<QVariant>& leading, QVariantMap options, int timeoutMs,
                 QVariantMap& results);
    QString requestPath(const QString& token) const;
    QString readToken() const;
    void storeToken(const QString& token);

    QString tokenFile_;
    QString session_;
    QString failure_;
    unsigned node_ = 0;
    QSize size_;
    int remoteFd_ = -1;
    unsigned cursorMode_ = 0;
    bool offeredToken_ = false;
    bool storedToken_ = false;
    int tokenCounter_ = 0;
    // A close() while open() waits ends the wait and fails the open().
    bool opening_ = false;
    bool cancelled_ = false;
    QEventLoop* waiting_ = nullptr;
    // The Response being waited for.
    bool responded_ = false;
    uint response_ = 2;
    QVariantMap results_;
};

} // namespace platform
