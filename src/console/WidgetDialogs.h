#pragma once
// The real Dialogs: Qt message boxes, input and file dialogs, parented to the
// given window (not owned; may be null). Main thread.
#include "platform/Dialogs.h"

#include <QPointer>
#include <QWidget>

class WidgetDialogs : public Dialogs {
public:
    explicit WidgetDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void message(const QString& text) override;
    void information(const QString& text, const QString& title) override;
    void error(const QString& text) override;
    bool confirm(const QString& text, const QString& title) override;
    std::optional<QString> inputText(const QString& title, const QString& prompt,
                                     const QString& initial) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix) override;
    QString openFileName(const QString& title, const QString& filter) override;

    // Answers the next text-input box with this text instead of asking
    // (demos and scripted runs pre-answer the start-up password).
    void preAnswerInput(const QString& text) { preAnswer_ = text; }

private:
    QPointer<QWidget> parent_;
    std::optional<QString> preAnswer_;
};
