#include "LocalIpList.h"

#include <QNetworkInterface>

namespace LocalIpList {

QList<QHostAddress> addresses() {
    QList<QHostAddress> out;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        // Up without a carrier (IsRunning unset): no student can reach it.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                out << entry.ip();
    }
    return out;
}

QByteArray text(const QList<QHostAddress>& addresses) {
    QByteArray out;
    for (const QHostAddress& a : addresses)
        out += a.toString().toLatin1() + "\r\n";
    return out;
}

} // namespace LocalIpList
