/*
 * Opens the remote command window, sends the process list request, and shows the process viewer.
 * Each window is built on the stack, handed to its hook if one is set, and then run modally, all
 * inside runGuarded.
 */
#include "RemoteCommands.h"

#include "ProcessViewer.h"
#include "TYuanCf.h"
#include "ToolContext.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"

void RemoteCommands::MenuItem39Click() {
    runGuarded(context_.dialogs, [this] {
        TYuanCf window(context_, context_.windowParent);
        if (onRemoteWindow) onRemoteWindow(window);
        context_.runModal(window);
    });
}

void RemoteCommands::MenuItem38Click() {
    runGuarded(context_.dialogs, [this] {
        if (!context_.links.RequireSelection(ClassroomLinks::SelectionRule::ExactlyOne)) return;
        context_.links.SendToSelected(CommandEnvelope::build(CommandWords::ListProcesses()));
    });
}

void RemoteCommands::showProcessList(const QList<QByteArray>& entries) {
    // Capturing by reference is enough here: entries is read only while the modal window runs
    // inside this call.
    runGuarded(context_.dialogs, [&] {
        Tjingchengf window(context_, context_.windowParent);
        window.setEntries(entries);
        if (onProcessWindow) onProcessWindow(window);
        context_.runModal(window);
    });
}
