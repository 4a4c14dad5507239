#pragma once
// The online cinema: the "网上影院" menu's two entries. Owns the cinema
// share for the whole program (a stale share of a crashed run is removed at
// creation, the share at destruction). Owned by main() beside the main
// window; main thread only.
#include "CinemaShare.h"

#include <QString>
#include <functional>
#include <memory>

class FileShares;
class MediaPlayer;
class TTmovieF;
struct ToolContext;

class Cinema {
public:
    struct Platform {
        FileShares* shares = nullptr;                             // required; outlives this object
        std::function<std::unique_ptr<MediaPlayer>()> makePlayer; // required
        QString programDir;                                       // the console's home: EMovie/ lies there
        std::function<void(int ms)> pause;                        // the wait between unsharing and sharing
    };
    Cinema(ToolContext& context, Platform platform);

    void CustomItem5Click(); // 硬盘文件
    void CustomItem6Click(); // 光盘文件

    CinemaShare& share() { return share_; }
    // Called with the window before it is shown (tests drive it from here).
    std::function<void(TTmovieF&)> onWindow;
    // Starts the disc player; tests replace it. Returns the failure reason, empty when started.
    std::function<QString(const QString& program, const QString& folder)> startDetached;

private:
    ToolContext& context_;
    Platform platform_;
    CinemaShare share_;
};
