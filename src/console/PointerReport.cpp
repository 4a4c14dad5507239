/*
 * Builds report text from a watcher lParam by skipping its first decimal digit. For example,
 * 112345678 with cursor 3 gives "state:=512  x:=1234 y:=5678#-3".
 */
#include "PointerReport.h"

std::optional<QByteArray> PointerReport(long lParam, int cursorId) {
    if (lParam < 0) return std::nullopt;
    const QByteArray digits = QByteArray::number(qlonglong(lParam));
    if (digits.size() < 9) return std::nullopt;
    const int x = digits.mid(1, 4).toInt();
    const int y = digits.mid(5, 4).toInt();
    return "state:=512  x:=" + QByteArray::number(x) + " y:=" + QByteArray::number(y) + "#" +
           QByteArray::number(-cursorId);
}
