#pragma once
#include <QByteArray>

// The machine's name as the console reports it: computerNameOf(host name),
// at most 15 bytes (the length a computer name can have on the students' side).
QByteArray LocalComputerName();

// The computer name of a host name: its first label (a fully qualified name
// would otherwise be cut in the middle of its domain), at most 15 bytes.
QByteArray computerNameOf(const QByteArray& hostName);
