/*
 * Handles the two cinema menu entries. CustomItem5Click requires a selection, tells the selected
 * seats to prepare, and runs a TTmovieF modally with the shared CinemaShare and a newly made
 * player. CustomItem6Click tells the selected seats to play from disc and starts EMovie/Vcdplay
 * from the console's program directory without waiting for it.
 */
#include "Cinema.h"

#include "TTmovieF.h"
#include "commands/ToolContext.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "platform/MediaPlayer.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace W = CommandWords;

Cinema::Cinema(ToolContext& context, Platform platform)
    : context_(context), platform_(std::move(platform)), share_(*platform_.shares, platform_.pause) {
    // The default launcher returns an empty string when the program starts and a reason otherwise.
    startDetached = [](const QString& program, const QString& folder) -> QString {
        // Checked first, so a missing or non-executable program gives the "找不到" reason rather than
        // a general start failure.
        if (!QFileInfo(program).isExecutable()) return QStringLiteral("找不到 %1").arg(program);
        qint64 pid = 0;
        // Not waited for: the player runs on its own.
        if (!QProcess::startDetached(program, {}, folder, &pid))
            return QStringLiteral("无法启动 %1").arg(program);
        return {};
    };
}

void Cinema::CustomItem5Click() {
    runGuarded(context_.dialogs, [this] {
        // When RequireSelection returns false, nothing is sent and no window opens.
        if (!context_.links.RequireSelection(ClassroomLinks::SelectionRule::Any)) return;
        context_.links.SendToSelected(CommandEnvelope::build(W::CinemaPrepare()));
        // Each opening gets a new player from makePlayer, while the share object is the same one
        // every time.
        TTmovieF window(context_, share_, platform_.makePlayer(), context_.windowParent);
        if (onWindow) onWindow(window);
        context_.runModal(window);
    });
}

void Cinema::CustomItem6Click() {
    runGuarded(context_.dialogs, [this] {
        ClassroomLinks::LoopOptions pump1;
        pump1.pause = ClassroomLinks::SeatPause::Pump1;
        context_.links.SendToSelected(CommandEnvelope::build(W::CinemaFromCd()), pump1);
        const QString folder = QDir(platform_.programDir).filePath(QStringLiteral("EMovie"));
        // The EMovie folder is both where the program is found and its working directory.
        const QString error = startDetached(QDir(folder).filePath(QStringLiteral("Vcdplay")), folder);
        if (!error.isEmpty()) context_.dialogs.message(QStringLiteral("无法启动光盘播放程序：") + error);
    });
}
