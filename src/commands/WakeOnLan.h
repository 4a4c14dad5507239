#pragma once
// Wake-on-LAN: the seat's MAC text read as six bytes, and the 102-byte magic
// packet (six 0xFF, then the six MAC bytes sixteen times) that the console
// broadcasts to UDP 255.255.255.255:7901 from local port 7902.
#include <QByteArray>
#include <array>
#include <cstdint>

namespace WakeOnLan {

using MacBytes = std::array<std::uint8_t, 6>;
constexpr int PacketSize = 102;
constexpr int RemotePort = 7901;
constexpr int LocalPort = 7902;

// Six groups of hexadecimal digits separated by "." (upper or lower case,
// blanks around the text ignored), as the roster holds it; "-" and ":"
// separate groups as well, and twelve digits without separators are read in
// pairs. Each group gives its low byte; an empty group and missing groups read
// as 0, groups after the sixth are ignored. Throws TeacherError
// "输入的不是十六进制！" on any other character anywhere in the text.
MacBytes parseMac(const QByteArray& text);
QByteArray packet(const MacBytes& mac);

} // namespace WakeOnLan
