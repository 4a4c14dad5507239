#pragma once
// The console's main window. It owns the roster, the controls, menus and
// timers, and runs the start-up (FormCreate/FormShow/FormActivate) and close
// (FormCloseQuery/FormClose/FormDestroy) sequences. Handlers are named after
// their control and event and hand the work to small objects; the features
// of the student links, broadcasts and commands plug in through `links`.
// Main thread only.
#include "ClassModel.h"
#include "roster/StudentRoster.h"

#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class ClassroomCommands;
class ClassroomTools;
class Dialogs;
class HotKeys;
class MouseHook;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class SeatListView;
class Skins;
class TrayControl;

// What the window needs from the desktop; chosen in main() (real) or by a
// test (fakes). Pointers are not owned and must outlive the window.
struct ConsoleEnvironment {
    QString home;               // folder of teacher.ini, back.bmp, default.mskn, skins/
    Dialogs* dialogs = nullptr; // required
    HotKeys* hotKeys = nullptr; // may be null: no global hot keys
    MouseHook* mouseHook = nullptr;
    // Name of the X cursor shown now; empty function or name: the arrow.
    std::function<QByteArray()> currentCursorName;
    QSize screenSize;                  // empty: the window's screen's
    QRect availableGeometry;           // the desktop's free area; empty: the whole injected screen, or the
                                       // window's screen's available area
    qreal devicePixelRatio = 0;        // 0: the window's
    int screenDepth = 0;               // bits per pixel; 0: the primary screen's
    std::function<void(int ms)> pause; // blocking waits of the close path; empty: sleep
    bool trayFallback = false;         // force the stand-in tray window
};

// Where the link, discovery and broadcast layers attach. Empty functions do nothing.
struct ConsoleLinks {
    std::function<void()>
        refreshByIp; // connect every seat by IP (F5, and at first activation when IP is "0")
    std::function<void()> reloginByName;   // F6
    std::function<void()> toggleAutoLogin; // the auto-login menu entry
    std::function<void()> openDiscovery;   // autologin "1" at first activation; throws on failure
    std::function<void()> closeAll;        // close the links, screen and discovery sockets (FormClose)
    std::function<void(const QByteArray& report)> sendPointerReport; // a built pointer report
    std::function<void()> trayClicked;                               // ends a running broadcast
    std::function<void()> slideFrame;                                // F11 in slide mode: one frame
    std::function<void()> normalBroadcast;                           // "普通广播"
    std::function<void()> classBroadcast;                            // "全体广播"
    std::function<void()> stopBroadcast;                             // "停止IP屏幕广播"
    std::function<void()> monitorSeat;                               // "屏幕监看"
    std::function<void()> tutorSeat;                                 // "遥控辅导"
    std::function<void()> demonstrateSeat;                           // "示范教学"
    std::function<void()> recoverBroadcast;                          // "广播中途失败恢复(&R)"
    std::function<void()> voiceBroadcastButton; // "语音广播": prepares and shows the quality menu
    std::function<void()> normalVoice;          // "普通音质"
    std::function<void()> cdVoice;              // "CD音质"
    std::function<void()> trayVoiceStop;        // a tray click, before the window shows again
    std::function<void()> teacherIntercom;      // "师生对讲"
    std::function<void()> studentIntercom;      // "学生对讲"
    std::function<void()> microphoneSwitch;     // "关闭学生话筒" / "打开学生话筒"
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int DzBrushHotKey = 1; // Alt+Shift+Backspace, registered at creation
    static constexpr int KvtRushHotKey = 2; // F11, registered on request (slide mode)

    explicit TForm1(ConsoleEnvironment env, QWidget* parent = nullptr);
    ~TForm1() override;

    ConsoleLinks links;
    // The classroom command features; null until attached (the handlers then do nothing).
    ClassroomCommands* commands = nullptr;
    // Remote command, discussion and cinema; null until attached (their handlers then do nothing).
    ClassroomTools* tools = nullptr;

    // Window-wide state.
    bool FirstDisplay = true;
    bool CloseRequested = false;
    QByteArray LocalComputerName;
    QImage ScreenBitmap;
    int PixelFormatCode = 0;
    ClassModel model;

    StudentRoster& roster() { return roster_; }
    SeatListView* listView() const { return listView_; }
    Skins& skins() { return *skins_; }
    TrayControl& tray() { return *tray_; }
    QMenu* popupMenu() const { return popupMenu1_; }
    QString iniPath() const;
    QSize screenSize() const;
    QRect availableArea() const;
    // The screen was changed or resized while the console runs: lays the
    // window out again for it. Tests pass the new screen; empty: the real one.
    void screenGeometryChanged(QSize screen = {}, QRect available = {}, qreal devicePixelRatio = 0);
    // The menu a tool button opened last (null when none): tests and features.
    QMenu* lastButtonMenu() const { return lastButtonMenu_; }
    // The voice broadcast's quality menu below its button.
    void showVoiceQualityMenu();

    // The pointer watcher a broadcast with the teacher's pointer switches on
    // (EnableMouseHook(this)) and off; null without one.
    MouseHook* mouseHook() const { return env_.mouseHook; }

    // F11 as the slide-mode key; the broadcast switches it on and off.
    bool registerSlideHotKey();
    void unregisterSlideHotKey();

    // Lifecycle handlers, in the order the window runs them.
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();

signals:
    // The start-up sequence has finished (after FormActivate).
    void startedUp();

public slots:
    // Tool buttons and their menus.
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    void SpeedButton12Click();
    void SpeedButton13Click();
    void SpeedButton14Click();
    void SpeedButton15Click();
    void CustomItem1Click();
    void CustomItem2Click();
    void CustomItem3Click();
    void CustomItem4Click();
    void CustomItem5Click();
    void CustomItem6Click();
    void CustomItem7Click();
    void CustomItem8Click();
    void CustomItem9Click();
    void SkinButton1Click();
    void SkinButton2Click();
    void SkinLabel1Click();
    void ListView1DblClick();
    void TrayIcon1Click();
    // The right-click menu.
    void MenuItem2Click();
    void MenuItem3Click();
    void MenuItem4Click();
    void MenuItem5Click();
    void MenuItem6Click();
    void MenuItem7Click();
    void MenuItem10Click();
    void MenuItem11Click();
    void MenuItem13Click();
    void MenuItem14Click();
    void MenuItem16Click();
    void MenuItem17Click();
    void N6Click();
    void MenuItem19Click();
    void MenuItem20Click();
    void MenuItem21Click();
    void MenuItem23Click();
    void MenuItem25Click();
    void MenuItem27Click();
    void MenuItem28Click();
    void MenuItem30Click();
    void MenuItem32Click();
    void MenuItem33Click();
    void MenuItem34Click();
    void MenuItem35Click();
    void MenuItem36Click();
    void MenuItem37Click();
    void MenuItem38Click();
    void MenuItem39Click();
    void MenuItem40Click();
    void MenuItem42Click();
    // "停止IP屏幕广播": in the broadcast menu and the tray icon's menu.
    void N37Click();
    // The system hot-key message.
    void OnHotKey(int id);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void createControls();
    void createMenus();
    QAction* addMenuItem(QMenu* menu, const char* name, const char* caption, void (TForm1::*slot)());
    void showButtonMenu(int button, QMenu* menu);
    void chooseSkin(int index);
    void tileBackground(bool reportMissing = true);
    void layOutForScreen();
    void watchScreen();
    void onScreenChanged();
    bool arrangedFor640_ = false;
    QPointer<QScreen> watchedScreen_;
    QPoint screenOrigin() const;
    qreal pixelRatio() const;
    void centreOnScreen();
    void placeFramed(int triesLeft);
    QSize framed_;    // framed window size of the current layout; empty: the design layout
    QPoint framedAt_; // where that framed window stands
    static constexpr int kFrameTries = 20; // every 100 ms
    void handlePointerMessage(long lParam);
    void pause(int ms);
    template <typename F> void guarded(F&& f);
    // Runs f on the command features when they are attached.
    template <typename F> void withCommands(F&& f);

    ConsoleEnvironment env_;
    Dialogs& dialogs_;
    StudentRoster roster_;
    std::unique_ptr<Skins> skins_;
    TrayControl* tray_ = nullptr;
    SeatListView* listView_ = nullptr;
    QLabel* skinLabel1_ = nullptr;
    QLabel* image1_ = nullptr;
    QMenu* popupMenu1_ = nullptr;
    QMenu* broadcastMenu_ = nullptr; // SpeedButton1
    QMenu* qualityMenu_ = nullptr;   // SpeedButton3
    QMenu* intercomMenu_ = nullptr;  // SpeedButton4
    QMenu* cinemaMenu_ = nullptr;    // SpeedButton15
    QMenu* lastButtonMenu_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* jiantimer_ = nullptr;
    QTimer* qScreenTimer_ = nullptr;
    QTimer* timer2_ = nullptr;
    bool startScheduled_ = false;
    bool closed_ = false;
};
