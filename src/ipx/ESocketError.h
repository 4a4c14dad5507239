#pragma once
// The IPX component's exception: a message and a WinSock-style error code
// (10000 and up), so the texts the teacher sees are the classic ones.
#include "base/TeacherError.h"

#include <QString>

namespace ipx {

class ESocketError : public TeacherError {
public:
    ESocketError(const QString& message, int code);
    int code() const { return code_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int code_;
};

// The text of a WinSock error code; "Not a WinSock error" for any other.
QString socketErrorText(int code);
// The WinSock code that stands for a Linux errno (10000 + errno where the
// two lists agree, the few that differ mapped by name); 0 stays 0.
int winsockCodeForErrno(int error);
// An ESocketError for a Linux errno: its WinSock code and that code's text.
ESocketError errnoError(int error);

} // namespace ipx
