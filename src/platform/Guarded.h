#pragma once
// The application's default error handling: a handler that throws has its
// error text shown in an error box, stops there, and the console carries on.
// Every event handler entered from the Qt loop runs through runGuarded, so no
// exception ever unwinds into the event loop.
#include "Dialogs.h"

#include <exception>
#include <utility>

template <typename F> void runGuarded(Dialogs& dialogs, F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        dialogs.error(QString::fromUtf8(e.what()));
    } catch (...) {
        dialogs.error(QStringLiteral("未知错误"));
    }
}
