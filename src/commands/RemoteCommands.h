#pragma once
// Remote command and process viewer: the "远程命令" window, the "查看进程"
// request to one seat and the viewer its reply opens. Owned by main() beside
// the main window; main thread only. Handlers catch their errors and show
// them through Dialogs.
#include <QByteArray>
#include <QList>
#include <functional>

class Tjingchengf;
class TYuanCf;
struct ToolContext;

class RemoteCommands {
public:
    explicit RemoteCommands(ToolContext& context) : context_(context) {}

    void MenuItem39Click(); // 远程命令: the window, no selection needed
    void MenuItem38Click(); // 查看进程: exactly one seat selected
    // The "查看进程" reply: a new viewer with the entries, shown modally.
    void showProcessList(const QList<QByteArray>& entries);

    // Called with each window before it is shown (tests drive it from here).
    std::function<void(TYuanCf&)> onRemoteWindow;
    std::function<void(Tjingchengf&)> onProcessWindow;

private:
    ToolContext& context_;
};
