#pragma once
// Every message box, question, text input and file dialog of the console goes
// through this interface. The widget implementation shows real boxes; tests
// install a scripted one that records the texts and answers as told.
// Main thread only. Texts are Unicode; callers convert GBK before showing.
#include <QString>
#include <optional>

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A plain message box (OK only).
    virtual void message(const QString& text) = 0;
    // A message box with its own title and the information icon.
    virtual void information(const QString& text, const QString& title) {
        (void)title;
        message(text);
    }
    // The application's error box: an operation failed with this text.
    virtual void error(const QString& text) = 0;
    // Yes/No with a question icon, "No" the default; true only for "Yes".
    virtual bool confirm(const QString& text, const QString& title) = 0;
    // A text-input box; nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString& title, const QString& prompt,
                                             const QString& initial) = 0;
    // File dialogs; an empty result means cancelled. filter uses Qt's syntax.
    // Choosing an existing file to save to replaces it without a question.
    virtual QString saveFileName(const QString& title, const QString& filter,
                                 const QString& defaultSuffix) = 0;
    virtual QString openFileName(const QString& title, const QString& filter) = 0;
};
