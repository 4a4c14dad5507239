/*
 * Wraps Qt's standard message, question, text-input and file dialogs, all parented to parent_.
 * message and error use the application name as their title.
 */
#include "WidgetDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

void WidgetDialogs::message(const QString& text) {
    QMessageBox::information(parent_, QApplication::applicationName(), text);
}

void WidgetDialogs::information(const QString& text, const QString& title) {
    QMessageBox::information(parent_, title, text);
}

void WidgetDialogs::error(const QString& text) {
    QMessageBox::critical(parent_, QApplication::applicationName(), text);
}

bool WidgetDialogs::confirm(const QString& text, const QString& title) {
    // The default button is No, so pressing Enter or closing the box counts as a refusal.
    return QMessageBox::question(parent_, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> WidgetDialogs::inputText(const QString& title, const QString& prompt,
                                                const QString& initial) {
    // A stored preAnswer_ answers exactly one call without showing a dialog. It is cleared, so the
    // next call asks again.
    if (preAnswer_) {
        const QString answer = *preAnswer_;
        preAnswer_.reset();
        return answer;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, title, prompt, QLineEdit::Normal, initial, &ok);
    // Cancel returns nullopt, which keeps it distinct from an accepted empty string.
    if (!ok) return std::nullopt;
    return text;
}

QString WidgetDialogs::saveFileName(const QString& title, const QString& filter,
                                    const QString& defaultSuffix) {
    QFileDialog dialog(parent_, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // Saving over an existing file replaces it without asking, as the save
    // dialogs always have.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Cancelling, or accepting with no file chosen, returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString WidgetDialogs::openFileName(const QString& title, const QString& filter) {
    // Qt returns an empty string when the user cancels.
    return QFileDialog::getOpenFileName(parent_, title, QString(), filter);
}
