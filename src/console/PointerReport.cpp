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

int PixelFormatCode(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 15:
        return 4;
    case 16:
        return 5;
    case 24:
        return 6;
    case 32:
        return 7;
    default:
        return 0;
    }
}
