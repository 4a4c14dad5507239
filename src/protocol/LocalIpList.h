#pragma once
// The console's own IPv4 addresses as the students must reach them: every
// up, non-loopback interface's IPv4 addresses, in interface order. (The host
// name resolves to 127.0.1.1 on Debian, which no student can reach.)
#include <QByteArray>
#include <QHostAddress>
#include <QList>

namespace LocalIpList {

QList<QHostAddress> addresses();
// Each address in dotted form followed by CR LF; empty for no address.
QByteArray text(const QList<QHostAddress>& addresses);

} // namespace LocalIpList
