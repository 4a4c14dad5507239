#pragma once
// Dialogs for tests: records every text shown and answers from a script, so
// no test ever blocks on a modal box.
#include "platform/Dialogs.h"

#include <QStringList>
#include <deque>

class ScriptedDialogs : public Dialogs {
public:
    // Everything shown, in order, each as "kind: text" (message, error, confirm, input, save, open).
    QStringList log;
    // Answers consumed in order; when empty, confirm says No and the others cancel.
    std::deque<bool> confirmAnswers;
    // A null QString() answers "cancel".
    std::deque<QString> inputAnswers;
    std::deque<QString> fileAnswers;

    void message(const QString& text) override;
    void error(const QString& text) override;
    bool confirm(const QString& text, const QString& title) override;
    std::optional<QString> inputText(const QString& title, const QString& prompt,
                                     const QString& initial) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix) override;
    QString openFileName(const QString& title, const QString& filter) override;

    // The texts of one kind, in order.
    QStringList texts(const QString& kind) const;
};
