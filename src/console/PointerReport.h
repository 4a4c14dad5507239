#pragma once
// The text a pointer report carries, built from the watcher's lParam.
#include <QByteArray>
#include <optional>

// "state:=512  x:=" x " y:=" y "#" -cursorId, GBK/ASCII bytes. x is digits
// 2..5 and y digits 6..9 of lParam written in decimal; nullopt when that has
// fewer than 9 digits (the message is then ignored). Negative lParams have no
// valid encoding and are ignored as well.
std::optional<QByteArray> PointerReport(long lParam, int cursorId);

// The bitmap pixel-format code of a screen colour depth in bits per pixel:
// 1→1, 4→2, 8→3, 15→4, 16→5, 24→6, 32→7, anything else 0.
int PixelFormatCode(int bitsPerPixel);
