#pragma once
// Keeping the roster: one seat in the information window TSxinxiF, all seats
// numbered at once in the fast-setup window TFastShef, saving the roster to
// teacher.ini and the duplicate-name check. A changed name or address takes
// effect by closing the seat's link and asking every agent to announce itself
// again. Entry points are the main window's handlers and show every error.
#include "CommandContext.h"

#include <QByteArray>

class StudentInfo {
public:
    explicit StudentInfo(CommandContext& context);

    void ListView1DblClick();                       // the information window for the one selected seat
    void MenuItem20Click() { ListView1DblClick(); } // "查看学生信息(&L)"
    void MenuItem19Click();                         // "快速设置学生机信息(&F)"
    void MenuItem21Click();                         // "保存学生信息(&S)"
    void MenuItem30Click();                         // "校验设置重名(&J)"

    // Writes the five STUDENT keys of every seat in one write; an error text,
    // empty on success.
    QString saveRoster() const;
    // Writes the five STUDENT keys of one seat; an error text, empty on success.
    QString saveSeat(int seat) const;
    // Saves with its message, every seat Offline and unlinked, then the
    // re-login request (after fast setup, by either button).
    void afterFastSetup();
    void sendRelogin();

    // A plain pause (the 5 ms before the re-login request); tests replace it.
    std::function<void(int ms)> pause;
    CommandContext& context() { return context_; }

private:
    CommandContext& context_;
};
