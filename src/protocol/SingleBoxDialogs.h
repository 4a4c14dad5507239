#pragma once
// Dialogs for handlers fed by the network: forwards to the real Dialogs, but a
// message or error that arrives while one of its boxes is still open is
// dropped. A modal box keeps the loop running, so without this a flood of bad
// datagrams or replies would stack boxes inside boxes without limit.
// Main thread only. The wrapped Dialogs must outlive this object.
#include "platform/Dialogs.h"

class SingleBoxDialogs : public Dialogs {
public:
    explicit SingleBoxDialogs(Dialogs& inner) : inner_(inner) {}

    void message(const QString& text) override;
    void error(const QString& text) override;
    bool confirm(const QString& text, const QString& title) override { return inner_.confirm(text, title); }
    std::optional<QString> inputText(const QString& title, const QString& prompt,
                                     const QString& initial) override {
        return inner_.inputText(title, prompt, initial);
    }
    QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix) override {
        return inner_.saveFileName(title, filter, defaultSuffix);
    }
    QString openFileName(const QString& title, const QString& filter) override {
        return inner_.openFileName(title, filter);
    }
    // Boxes dropped so far because another was open.
    int dropped() const { return dropped_; }

private:
    void showOnce(void (Dialogs::*box)(const QString&), const QString& text);

    Dialogs& inner_;
    bool open_ = false;
    int dropped_ = 0;
};
