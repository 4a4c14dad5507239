#include "ClassroomLinks.h"

#include "CommandEnvelope.h"
#include "CommandWords.h"
#include "Waits.h"
#include "base/Gbk.h"
#include "base/TeacherError.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "roster/StudentRoster.h"

#include <QThread>

namespace W = CommandWords;
using CommandEnvelope::build;

namespace {
constexpr int ConnectMarker = 1977;
constexpr int CloseMarker = 1976;
const QString LinkPort = QStringLiteral("7509");
} // namespace

ClassroomLinks::ClassroomLinks(StudentRoster& roster, Dialogs& dialogs, QString iniPath, QObject* parent)
    : QObject(parent), pause([](int ms) { QThread::msleep(ulong(qMax(ms, 0))); }), roster_(roster),
      dialogs_(dialogs), netDialogs_(dialogs), iniPath_(std::move(iniPath)) {
    for (size_t k = 0; k < links_.size(); ++k) {
        auto* s = new TEventSocket(this);
        s->setObjectName(QStringLiteral("WSocket%1").arg(k + 1));
        connect(s, &TEventSocket::OnSessionConnected, this, &ClassroomLinks::WSocket1SessionConnected);
        connect(s, &TEventSocket::OnSessionClosed, this, &ClassroomLinks::WSocket1SessionClosed);
        connect(s, &TEventSocket::OnDataAvailable, this, &ClassroomLinks::WSocket1DataAvailable);
        connect(s, &TEventSocket::OnDnsLookupDone, this, &ClassroomLinks::WSocket1DnsLookupDone);
        links_[k] = s;
    }
    inbox_ = new TEventSocket(this);
    inbox_->setObjectName(QStringLiteral("LWSocket"));
    connect(inbox_, &TEventSocket::OnDataAvailable, this, &ClassroomLinks::LWSocketDataAvailable);
    classChannel_ = new TEventSocket(this);
    classChannel_->setObjectName(QStringLiteral("LWSocket1"));
    // Nothing is expected on the sender's port; drop whatever arrives.
    connect(classChannel_, &TEventSocket::OnDataAvailable, this, [this] { classChannel_->ReceiveText(); });
}

ClassroomLinks::~ClassroomLinks() {
    // Closing during destruction must not run the seat handlers any more.
    for (TEventSocket* s : links_)
        s->disconnect(this);
    inbox_->disconnect(this);
    classChannel_->disconnect(this);
}

void ClassroomLinks::guarded(const std::function<void()>& handler) {
    runGuarded(dialogs_, handler);
}

void ClassroomLinks::guardedNet(const std::function<void()>& handler) {
    runGuarded(netDialogs_, handler);
}

void ClassroomLinks::setMenusEnabled(bool enabled) {
    if (menusEnabled_ == enabled) return;
    menusEnabled_ = enabled;
    emit connectMenusEnabledChanged(enabled);
}

void ClassroomLinks::setAutoLoginChecked(bool checked) {
    if (autoLoginChecked_ == checked) return;
    autoLoginChecked_ = checked;
    emit autoLoginCheckedChanged(checked);
}

QString ClassroomLinks::connectFailedText(int seat, const char* example) const {
    return QStringLiteral(
               "刷新到第（%1）台计算机出错！\r\n1、没有安装TCP/IP协议\r\n2、与教师机的IP地址不同类！\r\n"
               "3、没有设置为指定IP地址：\r\n%2")
        .arg(seat + 1)
        .arg(QString::fromUtf8(example));
}

void ClassroomLinks::connectSeat(int seat, const QByteArray& ip) {
    TEventSocket& s = link(seat);
    s.Addr = QString::fromLatin1(ip);
    s.Port = LinkPort;
    s.Proto = QStringLiteral("tcp");
    s.Connect();
}

void ClassroomLinks::MenuItem25Click() {
    guarded([this] {
        setMenusEnabled(false);
        struct Reenable {
            ClassroomLinks* self;
            ~Reenable() { self->setMenusEnabled(true); }
        } reenable{this};
        for (int k = 0; k < roster_.seatCount(); ++k) {
            const SeatIcon icon = roster_.icon(k);
            if (icon != SeatIcon::Offline && icon != SeatIcon::Online) continue;
            const QByteArray ip = roster_.info(k).ip;
            if (ip.isEmpty()) continue;
            link(k).Close();
            roster_.setIcon(k, SeatIcon::Offline);
            try {
                connectSeat(k, ip);
            } catch (const TeacherError&) {
                dialogs_.message(connectFailedText(k, "例如：192.168.0.5  255.255.255.0"));
                return;
            }
        }
    });
}

void ClassroomLinks::MenuItem27Click() {
    guarded([this] {
        for (int k = 0; k < roster_.seatCount(); ++k) {
            roster_.setIcon(k, SeatIcon::Offline);
            link(k).Close();
        }
        pause(5);
        broadcast(build(W::Relogin()));
        dialogs_.message(QStringLiteral("{全部重新登陆}命令发送完成！"));
    });
}

void ClassroomLinks::WSocket1SessionConnected(TEventSocket* sender, int error) {
    guardedNet([&] {
        sender->Tag = ConnectMarker;
        int seat = -1;
        for (int k = 0; k < roster_.seatCount(); ++k) {
            if (link(k).Tag != ConnectMarker) continue;
            link(k).Tag = 0;
            seat = k;
            break;
        }
        sender->Tag = 0;
        // A failed attempt is followed by its closed event; showing the seat
        // online (or sending on it) in between would be wrong.
        if (seat < 0 || error != 0) return;
        if (roster_.icon(seat) == SeatIcon::Locked)
            sender->SendText(build(W::LockStudent(), W::RestartLockText()));
        else
            roster_.setIcon(seat, SeatIcon::Online);
        roster_.recount();
        if (CurrentActivity == QStringLiteral("屏幕广播") && roster_.isSelected(seat)) rejoinBroadcast(seat);
    });
}

void ClassroomLinks::rejoinBroadcast(int seat) {
    TEventSocket& s = link(seat);
    s.SendText(build(W::ScreenBroadcast()));
    pause(100);
    QByteArray options;
    if (!BroadcastPointer) options += "nomouse";
    options += "tcp";
    if (BroadcastVoice) options += "sendvoice";
    options += "zip";
    if (s.State() == wsConnected) s.SendText(build(W::StartScreen(), options));
    FullFrameDue = true;
    if (onFullFrameDue) onFullFrameDue();
}

void ClassroomLinks::WSocket1SessionClosed(TEventSocket* sender, int) {
    guardedNet([&] {
        sender->Tag = CloseMarker;
        int seat = -1;
        for (int k = 0; k < roster_.seatCount(); ++k) {
            if (link(k).Tag != CloseMarker) continue;
            link(k).Tag = 0;
            seat = k;
            break;
        }
        sender->Tag = 0;
        if (seat < 0) return;
        if (SuppressNextOffline)
            SuppressNextOffline = false;
        else
            roster_.setIcon(seat, SeatIcon::Offline);
        roster_.recount();
    });
}

void ClassroomLinks::closeAtExit() {
    guarded([this] {
        for (int k = 0; k < roster_.seatCount(); ++k) {
            if (link(k).State() != wsConnected) continue;
            pause(5);
            link(k).CloseLater();
        }
        if (inbox_->State() != wsClosed) {
            inbox_->CloseLater();
            pause(50);
        }
    });
}

void ClassroomLinks::afterSend(TEventSocket& socket, const QByteArray& message, SeatPause how) {
    switch (how) {
    case SeatPause::None:
        socket.SendText(message);
        break;
    case SeatPause::Sleep1:
        socket.SendText(message);
        pause(1);
        break;
    case SeatPause::Pump1:
        socket.SendText(message);
        PumpFor(1);
        break;
    case SeatPause::Pump3:
        socket.SendText(message);
        PumpFor(3);
        break;
    case SeatPause::Drain:
        SendAndDrain(socket, message);
        break;
    case SeatPause::DrainSleep1:
        SendAndDrain(socket, message);
        pause(1);
        break;
    }
}

int ClassroomLinks::sendLoop(const QByteArray& message, const LoopOptions& options,
                             const std::function<bool(int)>& chosen) {
    int sent = 0;
    // The count and icons are read afresh each round: pumping lets other handlers change them.
    for (int k = 0; k < roster_.seatCount(); ++k) {
        if (!roster_.isOnline(k) || !chosen(k)) continue;
        if (options.before) options.before(k);
        afterSend(link(k), message, options.pause);
        if (options.after) options.after(k);
        ++sent;
    }
    return sent;
}

int ClassroomLinks::SendToSelected(const QByteArray& message, const LoopOptions& options) {
    return sendLoop(message, options, [this](int k) { return roster_.isSelected(k); });
}

int ClassroomLinks::SendToOnline(const QByteArray& message, const LoopOptions& options) {
    return sendLoop(message, options, [](int) { return true; });
}

int ClassroomLinks::SendToUnselected(const QByteArray& message, const LoopOptions& options) {
    return sendLoop(message, options, [this](int k) { return !roster_.isSelected(k); });
}

void ClassroomLinks::SendToSeat(int seat, const QByteArray& message, SeatPause how) {
    if (seat < 0 || seat >= StudentRoster::MaxSeats) throw TeacherError("SendToSeat: no seat chosen");
    afterSend(link(seat), message, how);
}

int ClassroomLinks::singleSeat() const {
    if (roster_.currentSeat >= 0 && roster_.currentSeat < roster_.seatCount()) return roster_.currentSeat;
    if (roster_.selectionCount() != 1) return -1;
    for (int k = 0; k < roster_.seatCount(); ++k)
        if (roster_.isSelected(k)) return k;
    return -1;
}

QString ClassroomLinks::selectionText(SelectionRule rule) {
    switch (rule) {
    case SelectionRule::Any:
        return QStringLiteral("没有选择任何学生！");
    case SelectionRule::AnyNotice:
        return QStringLiteral("没有选定任何学生！");
    case SelectionRule::ExactlyOne:
        return QStringLiteral("没有选择任何学生或不能选择多个学生！");
    case SelectionRule::ExactlyOneOnline:
        return QStringLiteral("只能选择一个学生或此学生没有连接！");
    case SelectionRule::TwoOnline:
        return QStringLiteral("需要选2个都登陆的学生！");
    }
    return {};
}

bool ClassroomLinks::RequireSelection(SelectionRule rule) {
    const int count = roster_.selectionCount();
    int online = 0;
    for (int k = 0; k < roster_.seatCount(); ++k)
        online += roster_.isSelectedOnline(k) ? 1 : 0;
    bool fits = false;
    switch (rule) {
    case SelectionRule::Any:
    case SelectionRule::AnyNotice:
        fits = count > 0;
        break;
    case SelectionRule::ExactlyOne:
        fits = count == 1;
        break;
    case SelectionRule::ExactlyOneOnline:
        fits = count == 1 && online == 1;
        break;
    case SelectionRule::TwoOnline:
        fits = count == 2 && online == 2;
        break;
    }
    if (!fits) dialogs_.message(selectionText(rule));
    return fits;
}

void ClassroomLinks::broadcast(const QByteArray& message) {
    classChannel_->SendText(message);
}
