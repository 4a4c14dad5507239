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

void RemoteCommands::showProcessList(const QList<QByteArray>& lines) {
    runGuarded(context_.dialogs, [&] {
        // The reply comes split at LF; a lone CR separates entries too.
        QList<QByteArray> entries;
        for (const QByteArray& line : lines)
            entries += line.split('\r');
        if (!entries.isEmpty() && entries.last().isEmpty()) entries.removeLast();
        Tjingchengf window(context_, context_.windowParent);
        window.setEntries(entries);
        if (onProcessWindow) onProcessWindow(window);
        context_.runModal(window);
    });
}
