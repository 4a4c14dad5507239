/*
 * Implements the dialog interface by appending each request to log as "kind: text" and popping
 * scripted answers from per-kind queues; an empty queue means No or cancel.
 */
#include "ScriptedDialogs.h"

void ScriptedDialogs::message(const QString& text) {
    log << "message: " + text;
}

void ScriptedDialogs::error(const QString& text) {
    log << "error: " + text;
}

bool ScriptedDialogs::confirm(const QString& text, const QString& title) {
    // The title is logged before the text, the reverse of the parameter order, so texts("confirm")
    // yields "title|text".
    log << "confirm: " + title + "|" + text;
    if (confirmAnswers.empty()) return false;
    const bool yes = confirmAnswers.front();
    confirmAnswers.pop_front();
    return yes;
}

std::optional<QString> ScriptedDialogs::inputText(const QString& title, const QString& prompt,
                                                  const QString&) {
    log << "input: " + title + "|" + prompt;
    if (inputAnswers.empty()) return std::nullopt;
    const QString answer = inputAnswers.front();
    inputAnswers.pop_front();
    // A null QString cancels, while an empty but non-null one is returned as accepted empty input;
    // the initial text is ignored.
    if (answer.isNull()) return std::nullopt;
    return answer;
}

// Save and open draw from the same fileAnswers queue in call order, and give an empty string once
// it runs out.
QString ScriptedDialogs::saveFileName(const QString& title, const QString&, const QString&) {
    log << "save: " + title;
    if (fileAnswers.empty()) return {};
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

QString ScriptedDialogs::openFileName(const QString& title, const QString&) {
    log << "open: " + title;
    if (fileAnswers.empty()) return {};
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

// Only the "kind: " prefix is cut, so confirm and input entries still carry their "title|" part.
QStringList ScriptedDialogs::texts(const QString& kind) const {
    QStringList out;
    const QString prefix = kind + ": ";
    for (const QString& line : log)
        if (line.startsWith(prefix)) out << line.mid(prefix.size());
    return out;
}
