#pragma once
// Locking, unlocking, desktop lock and notices of the selected seats, with the
// lock window TLockf and the notice window TMessageF. The entry points are the
// main window's handlers (they show every error in a box); the commands below
// them throw on a failed send, leaving the later seats unaddressed.
// Texts are GBK bytes as they go on the wire.
#include "CommandContext.h"
#include "PhraseList.h"

#include <QByteArray>

class LockCommands {
public:
    explicit LockCommands(CommandContext& context);

    void SpeedButton7Click(); // "锁定系统": the lock window
    void SpeedButton8Click(); // "解锁系统"
    void SpeedButton5Click(); // "网上通知": the notice window
    void MenuItem13Click();   // "桌面锁定(并最小化)"
    void MenuItem14Click();   // "桌面解锁(保留键盘)"

    // Each returns the number of seats addressed.
    int lock(const QByteArray& text);
    int timedLock(const QByteArray& minutesField, const QByteArray& text);
    int unlock();
    int notice(const QByteArray& text);

    PhraseList lockPhrases() const { return PhraseList(context_.iniPath, "LOCKMEMO"); }
    PhraseList noticePhrases() const { return PhraseList(context_.iniPath, "MESSAGE"); }
    CommandContext& context() { return context_; }

private:
    void desktopCommand(const QByteArray& word, const QString& done);
    CommandContext& context_;
};
