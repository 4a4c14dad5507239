/*
 * Reads the host name and cuts it down to a computer name.
 */
#include "LocalComputerName.h"

#include <unistd.h>

QByteArray LocalComputerName() {
    char buffer[256] = {};
    // The buffer starts zeroed and one byte is held back, so a truncated name still ends in a
    // zero.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return computerNameOf(QByteArray(buffer));
}

QByteArray computerNameOf(const QByteArray& hostName) {
    const qsizetype dot = hostName.indexOf('.');
    // "lab01.school.lan" gives "lab01"; a dotless 20-byte name keeps its first 15 bytes.
    return hostName.left(dot < 0 ? hostName.size() : dot).left(15);
}
