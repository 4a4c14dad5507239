// ClassroomLinks: discovery and class channels, and the dispatch of what the
// students send (link replies and inbox datagrams).
#include "ClassroomLinks.h"

#include "CommandEnvelope.h"
#include "CommandWords.h"
#include "InboxDatagram.h"
#include "StudentReply.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "base/TeacherError.h"
#include "platform/Dialogs.h"
#include "roster/StudentRoster.h"

namespace W = CommandWords;
using CommandEnvelope::build;
using gbk::operator""_gbk;

// Inbox settings: UDP on every local address, joined to a multicast group with TTL 1 and ReuseAddr
// on. Every caller has the socket closed before this and calls Listen right after.
void ClassroomLinks::setUpInbox() {
    inbox_->Proto = QStringLiteral("udp");
    inbox_->Addr = QStringLiteral("0.0.0.0");
    inbox_->Port = QStringLiteral("1525");
    inbox_->MultiCast = true;
    inbox_->MultiCastAddrStr = QStringLiteral("225.1.2.8");
    inbox_->MultiCastIpTTL = 1;
    inbox_->ReuseAddr = true;
}

// Class channel settings: UDP to the limited broadcast address from a fixed local port.
// openClassChannel applies them only while the socket is closed.
void ClassroomLinks::setUpClassChannel() {
    classChannel_->Proto = QStringLiteral("udp");
    classChannel_->Addr = QStringLiteral("255.255.255.255");
    classChannel_->Port = QStringLiteral("7519");
    classChannel_->LocalAddr = QStringLiteral("0.0.0.0");
    classChannel_->LocalPort = QStringLiteral("8519");
    classChannel_->MultiCastIpTTL = 1;
}

QString ClassroomLinks::discoveryFailedText() {
    return QStringLiteral("网络IP初始化失败！检查网卡IP是否正常或是否有连接交换机！");
}

// The entry is checked before anything can fail, so a false return leaves it checked. Only
// TeacherError becomes false; other exceptions pass on. An open class channel is kept, while an
// open inbox is closed and listened again.
bool ClassroomLinks::openDiscovery() {
    setAutoLoginChecked(true);
    try {
        openClassChannel();
        if (inbox_->State() != wsClosed) inbox_->Close();
        setUpInbox();
        inbox_->Listen();
    } catch (const TeacherError&) {
        return false;
    }
    return true;
}

ClassroomLinks::OpenedChannels ClassroomLinks::openClassChannels() {
    OpenedChannels opened;
    // Read before openClassChannel, which returns at once on an open channel, so true means this
    // call opened it.
    opened.classChannel = classChannel_->State() == wsClosed;
    openClassChannel();
    // An inbox that is already open, as with auto-login, is left alone and reported as not opened,
    // so the caller's later close keeps it listening.
    if (inbox_->State() == wsClosed) {
        setUpInbox();
        inbox_->Listen();
        opened.inbox = true;
    }
    return opened;
}

void ClassroomLinks::MenuItem28Click() {
    guarded([this] {
        IniFile ini(iniPath_);
        if (autoLoginChecked_) {
            // A failed write only shows the error and the switch goes on, so teacher.ini and the
            // check can differ. Turning off leaves the class channel open.
            if (!ini.writeString("CLASS", "autologin", "0")) dialogs_.error(ini.lastError());
            inbox_->Close();
            setAutoLoginChecked(false);
            return;
        }
        if (!ini.writeString("CLASS", "autologin", "1")) dialogs_.error(ini.lastError());
        if (inbox_->State() != wsClosed) inbox_->Close();
        setUpInbox();
        inbox_->Listen();
        // The listener is open and the setting written: auto-login is on even
        // if the class channel below fails (its error box says why).
        setAutoLoginChecked(true);
        // Announcements can only be answered through the class channel.
        openClassChannel();
    });
}

void ClassroomLinks::openClassChannel() {
    if (classChannel_->State() != wsClosed) return;
    setUpClassChannel();
    classChannel_->Connect();
}

// Reads one datagram per event; guardedNet shows errors from parsing or from hooks without
// stacking boxes.
void ClassroomLinks::LWSocketDataAvailable(TEventSocket* sender, int) {
    guardedNet([&] { handleInboxDatagram(sender->ReceiveText()); });
}

void ClassroomLinks::handleInboxDatagram(const QByteArray& datagram) {
    const InboxDatagram d = InboxDatagram::parse(datagram);
    switch (d.kind) {
    case InboxDatagram::Kind::Ignored:
        return;
    case InboxDatagram::Kind::Login:
        handleLogin(d.ip, d.name, d.mac);
        return;
    case InboxDatagram::Kind::FrameEnd:
        if (onFrameEnd) onFrameEnd();
        return;
    case InboxDatagram::Kind::SeedQuery:
        if (onSeedQuery) onSeedQuery();
        return;
    case InboxDatagram::Kind::BroadcastReceived:
        if (onBroadcastReceived) onBroadcastReceived();
        return;
    case InboxDatagram::Kind::ContinueBroadcast:
        if (onContinueBroadcast) onContinueBroadcast();
        return;
    case InboxDatagram::Kind::SeedConfirmation:
        if (onSeedConfirmation) onSeedConfirmation(d.seedName, d.seedText);
        return;
    }
}

// The StopAnnouncing broadcast goes out before the seat lookup, so it is sent even when no seat
// matches. If it throws because the class channel is closed, AnnouncedIp and AnnouncedMac keep
// their old values. Example: name PC05 found at seat 4 closes WSocket5 if it is open, stores the
// IP and MAC on seat 4 and connects to that IP.
void ClassroomLinks::handleLogin(const QByteArray& ip, const QByteArray& name, const QByteArray& mac) {
    AnnouncedName = name;
    broadcast(build(W::StopAnnouncing(), AnnouncedName));
    AnnouncedIp = ip;
    AnnouncedMac = mac;
    // An empty name matches only a seat whose name is empty too; an
    // announcement without its delimiters never gets this far.
    const int seat = roster_.seatOfComputerName(AnnouncedName, false);
    if (seat < 0) return;
    TEventSocket& s = link(seat);
    if (s.State() != wsClosed) {
        // The link is reconnected right below, so its closed event must not mark the seat Offline.
        SuppressNextOffline = true;
        s.Close();
    }
    roster_.info(seat).ip = AnnouncedIp;
    roster_.info(seat).mac = AnnouncedMac;
    try {
        connectSeat(seat, AnnouncedIp);
    } catch (const TeacherError&) {
        // The close above kept the icon for a reconnect that did not happen:
        // left so, the seat would look online and stop every send loop.
        roster_.setIcon(seat, SeatIcon::Offline);
        netDialogs_.message(connectFailedText(seat, "例如：192.168.100.5  255.255.255.0"));
    }
}

// In picture mode the hook gets CurrentSeat's link when that seat is in range, which may not be
// the sender. Otherwise one read is one reply, with ReplyLink pointing at the sender so handlers
// can answer it. ReplyLink is cleared on the throwing path too.
void ClassroomLinks::WSocket1DataAvailable(TEventSocket* sender, int) {
    guardedNet([&] {
        if (MonitorReceiving) {
            if (onMonitorData) {
                onMonitorData(roster_.currentSeat >= 0 && roster_.currentSeat < StudentRoster::MaxSeats
                                  ? link(roster_.currentSeat)
                                  : *sender);
            } else {
                sender->ReceiveText(); // nobody takes the picture: do not spin on it
            }
            return;
        }
        const QByteArray message = sender->ReceiveText();
        ReplyLink = sender;
        try {
            handleReply(message);
        } catch (...) {
            ReplyLink = nullptr;
            throw;
        }
        ReplyLink = nullptr;
    });
}

// RaiseHand and RollCall find the seat by the reply's IP, and TimedLock finds it by computer name;
// an unknown seat drops the reply. When onMonitorReply is set, it replaces onMonitorPicture.
void ClassroomLinks::handleReply(const QByteArray& message) {
    const StudentReply r = StudentReply::parse(message);
    switch (r.kind) {
    case StudentReply::Kind::Ignored:
        return;
    case StudentReply::Kind::RaiseHand: {
        const int seat = roster_.seatOfIp(r.ip);
        if (seat < 0) return;
        link(seat).SendText(build(W::HandRegistered()));
        // Only Online becomes HandRaised; other icons such as Locked stay, though HandRegistered
        // is sent either way.
        if (roster_.icon(seat) == SeatIcon::Online) roster_.setIcon(seat, SeatIcon::HandRaised);
        return;
    }
    case StudentReply::Kind::RollCall: {
        const int seat = roster_.seatOfIp(r.ip);
        if (seat < 0) return;
        // Example: seat index 2 with text 张三 becomes 学生3:张三.
        roster_.setStudentName(seat, "学生"_gbk + QByteArray::number(seat + 1) + ":" + r.text);
        return;
    }
    case StudentReply::Kind::ProcessList:
        if (onProcessList) onProcessList(r.lines);
        return;
    case StudentReply::Kind::ScreenPicture: {
        if (onMonitorReply) {
            onMonitorReply(r.text);
            return;
        }
        const int size = StudentReply::parseCount(r.text);
        if (onMonitorPicture) onMonitorPicture(size);
        return;
    }
    case StudentReply::Kind::TimedLock: {
        const int seat = roster_.seatOfComputerName(gbk::upper(gbk::trim(r.text)), true);
        if (seat >= 0) roster_.setIcon(seat, SeatIcon::Locked);
        return;
    }
    case StudentReply::Kind::FrameLength:
        // Stored before the signal and the hook run, so both read the new value.
        StudentFrameLength = StudentReply::parseCount(r.text);
        emit studentFrameLengthChanged(StudentFrameLength);
        if (onStudentFrameLength) onStudentFrameLength(StudentFrameLength);
        return;
    }
}
