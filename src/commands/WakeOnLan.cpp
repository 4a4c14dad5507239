#include "WakeOnLan.h"

#include "base/Gbk.h"
#include "base/TeacherError.h"

namespace WakeOnLan {
namespace {

std::uint8_t hexLowByte(const QByteArray& group) {
    std::uint32_t value = 0;
    for (char c : group) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            throw TeacherError("输入的不是十六进制！");
        // Only the low byte is kept, so wrapping is harmless.
        value = value * 16 + std::uint32_t(digit);
    }
    return std::uint8_t(value & 0xff);
}

} // namespace

MacBytes parseMac(const QByteArray& text) {
    QByteArray rest = gbk::upper(gbk::trim(text));
    // The roster writes dots; addresses copied from other tools use "-" or ":".
    rest.replace('-', '.').replace(':', '.');
    // A character the reading below would skip (a blank, a letter beyond F in
    // an ignored part) still means the text is not a MAC: refuse it rather
    // than wake the wrong machine.
    for (char c : rest)
        if (c != '.' && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            throw TeacherError("输入的不是十六进制！");
    MacBytes mac{};
    if (rest.size() == 12 && !rest.contains('.')) { // twelve digits without separators
        for (size_t i = 0; i < mac.size(); ++i)
            mac[i] = hexLowByte(rest.mid(qsizetype(i) * 2, 2));
        return mac;
    }
    size_t next = 0;
    while (rest.contains('.')) {
        const QByteArray group = rest.left(rest.indexOf('.'));
        if (next < mac.size()) mac[next++] = hexLowByte(group);
        rest.remove(0, 3);
    }
    if (next < mac.size()) mac[next] = hexLowByte(rest.left(2));
    return mac;
}

QByteArray packet(const MacBytes& mac) {
    QByteArray out(6, char(0xff));
    out.reserve(PacketSize);
    for (int i = 0; i < 16; ++i)
        out.append(reinterpret_cast<const char*>(mac.data()), qsizetype(mac.size()));
    return out;
}

} // namespace WakeOnLan
