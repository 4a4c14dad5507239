#pragma once
// Classification of one read from a seat link. Pure: no sockets, no roster.
// A read is taken as one message, whatever TCP made of it.
#include <QByteArray>
#include <QList>

struct StudentReply {
    enum class Kind { Ignored, RaiseHand, RollCall, ProcessList, ScreenPicture, TimedLock, FrameLength };
    Kind kind = Kind::Ignored;
    QByteArray ip;   // RaiseHand, RollCall: the student machine's address as sent
    QByteArray text; // RollCall: name; TimedLock: computer name; ScreenPicture/FrameLength: the number text
    QList<QByteArray> lines; // ProcessList: one entry per line, without line ends

    // Tests the body in the fixed order; the first match decides.
    static StudentReply parse(const QByteArray& message);
    // A decimal count as the replies carry it: blanks around it allowed, no
    // sign, at most 2^31-1. Throws TeacherError naming the text otherwise.
    static int parseCount(const QByteArray& text);
};
