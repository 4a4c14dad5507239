#pragma once
// The text a pointer report carries, built from the watcher's lParam.
#include <QByteArray>
#include <optional>

// "state:=512  x:=" x " y:=" y "#" -cursorId, GBK/ASCII bytes. x is digits
// 2..5 and y digits 6..9 of lParam written in decimal; nullopt when that has
// fewer than 9 digits (the message is then ignored). Negative lParams have no
// valid encoding and are ignored as well.
std::optional<QByteArray> PointerReport(long lParam, int cursorId);
