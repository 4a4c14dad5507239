#pragma once
#include <QByteArray>

// The machine's name as the console reports it: the host name cut to at most
// 15 bytes (the length a computer name can have on the students' side).
QByteArray LocalComputerName();
