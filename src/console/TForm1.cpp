/*
 * Runs the console's main window. The constructor builds skins, controls, tray and menus, wires
 * the signals, applies the default skin and runs FormCreate. After the first show, one queued call
 * runs FormShow and FormActivate, which read teacher.ini into model, fill the roster, check the
 * password and lay the window out for the screen. Closing goes through FormCloseQuery and
 * FormClose, and the destructor runs FormDestroy. Most handlers run their body under guarded and
 * call the matching ConsoleLinks function only when it is set. Screen size, free area and pixel
 * ratio come from env_ when injected, otherwise from the window's screen, then the primary screen,
 * then the design size.
 */
#include "TForm1.h"

#include "MainLayout.h"
#include "PointerReport.h"
#include "SeatArrangement.h"
#include "SeatListView.h"
#include "Skins.h"
#include "TBanJif.h"
#include "TrayControl.h"
#include "base/Gbk.h"
#include "platform/CursorTable.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "platform/HotKeys.h"
#include "platform/LocalComputerName.h"
#include "platform/PointerMessage.h"
#include "screen/Picture.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {
// Key codes handed to HotKeys::registerHotKey for the two hot keys.
constexpr unsigned long kXkBackSpace = 0xff08;
constexpr unsigned long kXkF11 = 0xffc8;
} // namespace

// Every handler body goes through runGuarded with the window's dialogs, so exceptions from
// features are handled there.
template <typename F> void TForm1::guarded(F&& f) {
    runGuarded(dialogs_, std::forward<F>(f));
}

TForm1::TForm1(ConsoleEnvironment env, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), dialogs_(*env_.dialogs) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("澜屿网络教室管理 — 教师机"));
    // The close function stays: desktops that honour the window's hints
    // (GNOME, KDE, Xfce) would otherwise offer no way to close the console.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    skins_ = std::make_unique<Skins>(env_.home, *this);
    createControls();
    tray_ = new TrayControl(this, env_.trayFallback);
    createMenus();
    connect(tray_, &TrayControl::clicked, this, &TForm1::TrayIcon1Click);
    // The logged-in count label updates itself whenever the roster reports a change.
    connect(&roster_, &StudentRoster::loggedInCountChanged, this, [this] { N6Click(); });
    if (env_.hotKeys) connect(env_.hotKeys, &HotKeys::activated, this, &TForm1::OnHotKey);
    skins_->loadDefault();
    FormCreate();
    // The window is centred before it is shown; layOutForScreen places it again at first
    // activation.
    centreOnScreen();
}

TForm1::~TForm1() {
    FormDestroy();
}

QString TForm1::iniPath() const {
    return env_.home + QStringLiteral("/teacher.ini");
}

QSize TForm1::screenSize() const {
    if (env_.screenSize.isValid()) return env_.screenSize;
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Example: with no injected size and no screen at all, the window lays out for
    // MainLayout::DesignSize.
    return s ? s->size() : MainLayout::DesignSize;
}

QRect TForm1::availableArea() const {
    if (env_.availableGeometry.isValid()) return env_.availableGeometry;
    // An injected screen with no injected area counts as entirely free: a 1024×768 screen gives
    // QRect(0,0,1024,768).
    if (env_.screenSize.isValid()) return QRect(QPoint(), env_.screenSize);
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(QPoint(), MainLayout::DesignSize);
}

qreal TForm1::pixelRatio() const {
    return env_.devicePixelRatio > 0 ? env_.devicePixelRatio : devicePixelRatioF();
}

// move() places the frame, so the frame is what gets centred; its size is
// known only once the window manager has framed the window.
void TForm1::centreOnScreen() {
    // Example: available area (0,0,1920,1040) has centre (959,519); an 800×600 frame has centre
    // (399,299), so the window moves to (560,220).
    move(availableArea().center() - QRect(QPoint(), frameGeometry().size()).center());
}

QPoint TForm1::screenOrigin() const {
    // An injected screen is treated as starting at the origin.
    if (env_.screenSize.isValid()) return {};
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry().topLeft() : QPoint();
}

// A window manager may still be adding the frame; size and place the framed
// window once it has: at its corner, or centred for the design layout.
void TForm1::placeFramed(int triesLeft) {
    // Each try waits 100 ms. While fitFrame reports that the frame is not yet final, it tries
    // again, up to kFrameTries times (about 2 s). An empty framed_ means the design layout, which
    // is centred instead.
    QTimer::singleShot(100, this, [this, triesLeft] {
        if (framed_.isEmpty()) {
            centreOnScreen();
            return;
        }
        const bool framed = MainLayout::fitFrame(*this, framed_);
        move(framedAt_);
        if (!framed && triesLeft > 1) placeFramed(triesLeft - 1);
    });
}

void TForm1::layOutForScreen() {
    const QSize screen = screenSize();
    const QRect available = availableArea();
    // An empty result means the design layout, which is centred rather than moved to a corner.
    framed_ = MainLayout::applyForScreen(*this, screen, available);
    // The three width layouts stand at the screen's corner, a wide one at
    // the corner of the area the desktop's panels leave free; on a second
    // screen that is its own corner, not the desktop's.
    framedAt_ = screen.width() > 1024 ? available.topLeft() : screenOrigin();
    if (!framed_.isEmpty()) move(framedAt_);
    listView_->setDevicePixelRatio(pixelRatio());
    placeFramed(kFrameTries);
}

// An invalid screen keeps the stored values, so a window without injected values asks its real
// screen again. Before the first activation only the values are stored.
void TForm1::screenGeometryChanged(QSize screen, QRect available, qreal devicePixelRatio) {
    if (screen.isValid()) {
        env_.screenSize = screen;
        env_.availableGeometry = available;
        env_.devicePixelRatio = devicePixelRatio;
    }
    if (FirstDisplay) return; // the first activation lays it out
    guarded([this] {
        layOutForScreen();
        tileBackground(false);
        // Only the narrowest screen arranges the icons by a rule of its own.
        if (arrangedFor640_ != (screenSize().width() == 640)) MenuItem23Click();
    });
}

// A projector plugged in, a resolution changed, the window moved to another
// screen: the layout follows. Injected screens (tests) are not watched.
void TForm1::watchScreen() {
    // UniqueConnection lets repeated calls leave a single screenChanged connection. The old
    // screen's signals are dropped before the new screen's are wired.
    if (env_.screenSize.isValid() || !windowHandle()) return;
    connect(windowHandle(), &QWindow::screenChanged, this, &TForm1::onScreenChanged, Qt::UniqueConnection);
    if (watchedScreen_ == screen()) return;
    if (watchedScreen_) disconnect(watchedScreen_, nullptr, this, nullptr);
    watchedScreen_ = screen();
    if (QScreen* s = watchedScreen_) {
        connect(s, &QScreen::availableGeometryChanged, this, &TForm1::onScreenChanged);
        connect(s, &QScreen::geometryChanged, this, &TForm1::onScreenChanged);
    }
}

void TForm1::onScreenChanged() {
    // The watch is moved to the new screen first, so the relayout and any later changes follow
    // that screen.
    watchScreen();
    screenGeometryChanged();
}

void TForm1::pause(int ms) {
    if (env_.pause)
        env_.pause(ms);
    else
        QThread::msleep(ulong(ms));
}

// ---- lifecycle -------------------------------------------------------------

void TForm1::FormCreate() {
    FirstDisplay = true;
    const QSize screen = screenSize();
    // ScreenBitmap is sized once here from the screen; later screen changes do not resize it.
    ScreenBitmap = QImage(screen, QImage::Format_RGB32);
    if (env_.hotKeys)
        env_.hotKeys->registerHotKey(DzBrushHotKey, HotKeys::Alt | HotKeys::Shift, kXkBackSpace);
    int depth = env_.screenDepth;
    if (depth == 0)
        if (const QScreen* s = QGuiApplication::primaryScreen()) depth = s->depth();
    // With no injected depth and no primary screen, depth stays 0 when it reaches
    // pixelFormatCodeForBits.
    PixelFormatCode = screen::pixelFormatCodeForBits(depth);
    LocalComputerName = ::LocalComputerName();
    for (int i = 1; i <= 4; ++i)
        findChild<QLabel*>(QStringLiteral("Panel%1").arg(i))->clear();
}

void TForm1::FormShow() {
    if (!FirstDisplay) return;
    // Runs only once, while FirstDisplay is still set, and reloads the model from teacher.ini.
    model = ClassModel::read(iniPath());
    const QByteArray* names[] = {&model.schoolName, &model.teacherName, &model.className, &model.courseName};
    for (int i = 0; i < 4; ++i)
        findChild<QLabel*>(QStringLiteral("Panel%1").arg(i + 1))->setText(gbk::toUnicode(*names[i]));
    if (model.seatCount > StudentRoster::MaxSeats) {
        dialogs_.message(QStringLiteral("学生数不能超过100！"));
        // close() goes through closeEvent, where the teacher still has to confirm, because
        // CloseRequested is not yet set; the check below also fires.
        close();
    }
    // A missing or too large count fills no roster and asks no password, but FormActivate still
    // runs if the window is not closed.
    if (model.seatCount == ClassModel::MissingSeatCount || model.seatCount > StudentRoster::MaxSeats) {
        dialogs_.message(QStringLiteral("读学生文件发生错误！请关闭程序！"));
        return;
    }
    // A negative count is treated as an empty classroom.
    const int count = std::max(model.seatCount, 0);
    roster_.reset(count, ClassModel::readSeats(iniPath(), count));
    MenuItem23Click();
    const std::optional<QString> typed =
        dialogs_.inputText(QStringLiteral("口令校验"), QStringLiteral("请输入口令："), QString());
    if (!typed) {
        CloseRequested = true;
    } else if (gbk::fromUnicode(*typed) != model.password) {
        dialogs_.message(QStringLiteral("口令错误！默认口令：947\r\n修改口令在“班级模型”"));
        CloseRequested = true;
    }
}

// Lays out and focuses the list first, then closes without confirmation when start-up asked to
// close.
void TForm1::FormActivate() {
    if (!FirstDisplay) return;
    FirstDisplay = false;
    layOutForScreen();
    listView_->setFocus();
    if (CloseRequested) {
        close();
        return;
    }
    tileBackground();
    if (model.ipMode == "0") {
        MenuItem25Click();
        // The fixed-address refresh gets 300 ms before auto-login discovery starts.
        pause(300);
    }
    if (model.autologin == "1") {
        findChild<QAction*>(QStringLiteral("MenuItem28"))->setChecked(true);
        // Only std::exception failures from discovery become the network message; the rest reach
        // the guarded call in showEvent.
        try {
            if (links.openDiscovery) links.openDiscovery();
        } catch (const std::exception&) {
            dialogs_.message(QStringLiteral("网络IP初始化失败！检查网卡IP是否正常或是否有连接交换机！"));
        }
    }
}

bool TForm1::FormCloseQuery() {
    // A close requested by start-up skips the exit confirmation.
    if (CloseRequested) return true;
    return dialogs_.confirm(QStringLiteral("是否要退出系统？"), QStringLiteral("提示信息"));
}

void TForm1::FormClose() {
    // This blocks the GUI thread for a second before the links close, unless env_.pause replaces
    // the wait.
    pause(1000);
    if (links.closeAll) guarded([this] { links.closeAll(); });
}

void TForm1::FormDestroy() {
    if (env_.hotKeys) {
        env_.hotKeys->unregisterHotKey(DzBrushHotKey);
        // Both ids are unregistered, whether or not the slide key was registered.
        env_.hotKeys->unregisterHotKey(KvtRushHotKey);
    }
}

void TForm1::tileBackground(bool reportMissing) {
    QImage tile(env_.home + QStringLiteral("/back.bmp"));
    if (tile.isNull() || tile.width() <= 0 || tile.height() <= 0) {
        // Relayouts pass false, so a missing back.bmp is reported only once, at start-up.
        if (reportMissing) dialogs_.message(QStringLiteral("没有发现背景文件back.bmp！"));
        return;
    }
    // Drawn at the screen's pixel density: on a high-DPI screen the tiles
    // are doubled pixel for pixel, never smoothed into a blur.
    const qreal ratio = pixelRatio();
    QImage canvas(image1_->size() * ratio, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(ratio);
    // The window colour fills any part the tiles leave uncovered.
    canvas.fill(palette().color(QPalette::Window));
    QPainter p(&canvas);
    for (int r = 0; r * tile.height() <= canvas.height(); ++r)
        for (int c = 0; c * tile.width() <= canvas.width(); ++c)
            p.drawImage(QPoint(c * tile.width(), r * tile.height()), tile);
    p.end();
    image1_->setPixmap(QPixmap::fromImage(canvas));
}

// ---- window events -----------------------------------------------------------

bool TForm1::event(QEvent* e) {
    // The registered WM_MOUSEPOS message carries a PointerMessage; it is consumed here and not
    // passed to QWidget.
    if (e->type() == registeredMessage("WM_MOUSEPOS")) {
        const long lParam = static_cast<PointerMessage*>(e)->lParam;
        guarded([&] { handlePointerMessage(lParam); });
        return true;
    }
    return QWidget::event(e);
}

void TForm1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    tray_->mainWindowHidden(false);
    // The start-up runs once, after the show has been processed, so its boxes
    // appear over a window that is already on the screen.
    if (FirstDisplay && !startScheduled_) {
        startScheduled_ = true;
        watchScreen();
        QMetaObject::invokeMethod(
            this,
            [this] {
                guarded([this] { FormShow(); });
                // FormActivate is skipped when FormShow has closed the window; startedUp is
                // emitted either way.
                if (!closed_) guarded([this] { FormActivate(); });
                emit startedUp();
            },
            Qt::QueuedConnection);
    }
}

void TForm1::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // A spontaneous hide, such as a minimize by the window manager, and hides after closing do not
    // tell the tray the window is hidden.
    if (!closed_ && !e->spontaneous()) tray_->mainWindowHidden(true);
}

void TForm1::closeEvent(QCloseEvent* e) {
    bool allow = false;
    guarded([&] { allow = FormCloseQuery(); });
    if (!allow) {
        e->ignore();
        return;
    }
    // closed_ is set before FormClose, so hides during the close do not report the window as
    // hidden to the tray.
    closed_ = true;
    tray_->mainWindowHidden(false);
    FormClose();
    e->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    // A click on the count label refreshes it; the event still passes on.
    if (watched == skinLabel1_ && e->type() == QEvent::MouseButtonRelease) SkinLabel1Click();
    return QWidget::eventFilter(watched, e);
}

void TForm1::handlePointerMessage(long lParam) {
    const QByteArray name = env_.currentCursorName ? env_.currentCursorName() : QByteArray();
    // With no cursor function the name is empty, so the id is looked up for an empty name. No
    // report means nothing is sent.
    const std::optional<QByteArray> report = PointerReport(lParam, cursor_table::reportIdForName(name));
    if (report && links.sendPointerReport) links.sendPointerReport(*report);
}

void TForm1::OnHotKey(int id) {
    // Only the slide key is acted on here; Alt+Shift+Backspace is ignored by this handler.
    if (id != KvtRushHotKey) return;
    guarded([this] {
        if (links.slideFrame) links.slideFrame();
    });
}

bool TForm1::registerSlideHotKey() {
    // Registers F11 with no modifiers; returns false when there are no hot keys.
    return env_.hotKeys && env_.hotKeys->registerHotKey(KvtRushHotKey, 0, kXkF11);
}

void TForm1::unregisterSlideHotKey() {
    if (env_.hotKeys) env_.hotKeys->unregisterHotKey(KvtRushHotKey);
}

// ---- roster handlers ---------------------------------------------------------

void TForm1::N6Click() {
    guarded([this] { skinLabel1_->setText(QStringLiteral("登陆用户:(%1)人").arg(roster_.loggedInCount())); });
}

void TForm1::SkinLabel1Click() {
    N6Click();
}

void TForm1::MenuItem42Click() {
    guarded([this] {
        roster_.selectAll();
        // The viewport is repainted so the new selection shows at once.
        listView_->viewport()->update();
    });
}

void TForm1::SkinButton1Click() {
    MenuItem42Click();
}

void TForm1::MenuItem23Click() {
    guarded([this] {
        const IconGrid grid{model.llie, model.lkuan, model.ljian1, model.ljian2};
        // Records which rule arranged the icons, so screenGeometryChanged can tell when the 640
        // rule stops or starts applying.
        arrangedFor640_ = screenSize().width() == 640;
        listView_->placeItems(arrangeSeats(roster_.seatCount(), screenSize().width(), grid));
    });
}

void TForm1::SpeedButton14Click() {
    guarded([this] {
        // The dialog is modal and gets a copy of the current model; saving changes teacher.ini
        // only, not model.
        TBanJif window(model, iniPath(), dialogs_, this);
        window.exec();
    });
}

// ---- skins -------------------------------------------------------------------

void TForm1::chooseSkin(int index) {
    guarded([&] {
        const QString failed = skins_->choose(index);
        // choose has already applied the skin when the error only concerns saving the default.
        if (!failed.isEmpty()) dialogs_.error(failed);
    });
}

// MenuItem2..MenuItem7 map to skin indices 0..5.
void TForm1::MenuItem2Click() {
    chooseSkin(0);
}
void TForm1::MenuItem3Click() {
    chooseSkin(1);
}
void TForm1::MenuItem4Click() {
    chooseSkin(2);
}
void TForm1::MenuItem5Click() {
    chooseSkin(3);
}
void TForm1::MenuItem6Click() {
    chooseSkin(4);
}
void TForm1::MenuItem7Click() {
    chooseSkin(5);
}

// ---- tool buttons with pop-up menus -----------------------------------------

void TForm1::showButtonMenu(int button, QMenu* menu) {
    guarded([&] {
        const auto* b = findChild<QPushButton*>(QStringLiteral("SpeedButton%1").arg(button));
        lastButtonMenu_ = menu;
        // The menu opens 6 px left of and 25 px below the button's top-left corner, mapped to
        // global coordinates.
        menu->popup(mapToGlobal(b->geometry().topLeft() + QPoint(-6, 25)));
    });
}

void TForm1::SpeedButton1Click() {
    showButtonMenu(1, broadcastMenu_);
}
void TForm1::SpeedButton3Click() {
    // Without a voice broadcast feature, the button opens the quality menu directly.
    if (!links.voiceBroadcastButton) return showVoiceQualityMenu();
    guarded([this] { links.voiceBroadcastButton(); });
}
void TForm1::showVoiceQualityMenu() {
    showButtonMenu(3, qualityMenu_);
}
void TForm1::CustomItem1Click() {
    guarded([this] {
        if (links.normalVoice) links.normalVoice();
    });
}
void TForm1::CustomItem2Click() {
    guarded([this] {
        if (links.cdVoice) links.cdVoice();
    });
}
void TForm1::SpeedButton4Click() {
    showButtonMenu(4, intercomMenu_);
}
void TForm1::CustomItem3Click() {
    guarded([this] {
        if (links.teacherIntercom) links.teacherIntercom();
    });
}
void TForm1::CustomItem4Click() {
    guarded([this] {
        if (links.studentIntercom) links.studentIntercom();
    });
}
void TForm1::MenuItem17Click() {
    guarded([this] {
        if (links.microphoneSwitch) links.microphoneSwitch();
    });
}
void TForm1::SpeedButton15Click() {
    showButtonMenu(15, cinemaMenu_);
}

// ---- links -------------------------------------------------------------------

void TForm1::MenuItem25Click() {
    guarded([this] {
        if (links.refreshByIp) links.refreshByIp();
    });
}

void TForm1::MenuItem27Click() {
    guarded([this] {
        if (links.reloginByName) links.reloginByName();
    });
}

void TForm1::MenuItem28Click() {
    guarded([this] {
        if (links.toggleAutoLogin) links.toggleAutoLogin();
    });
}

void TForm1::TrayIcon1Click() {
    guarded([this] {
        // The voice stop runs in its own guarded call, so a failure there does not stop the window
        // from showing again.
        if (links.trayVoiceStop) links.trayVoiceStop();
    });
    guarded([this] {
        showNormal();
        raise();
        activateWindow();
        if (links.trayClicked) links.trayClicked();
    });
}

// ---- screen broadcast -------------------------------------------------------

void TForm1::CustomItem7Click() {
    guarded([this] {
        if (links.normalBroadcast) links.normalBroadcast();
    });
}

void TForm1::CustomItem8Click() {
    guarded([this] {
        if (links.classBroadcast) links.classBroadcast();
    });
}

// From the tray's menu the main window is hidden: bring it back as the tray
// click does, so the teacher is not left without a window.
void TForm1::N37Click() {
    guarded([this] {
        if (links.stopBroadcast) links.stopBroadcast();
        if (isHidden()) {
            showNormal();
            raise();
            activateWindow();
        }
    });
}

void TForm1::MenuItem37Click() {
    guarded([this] {
        if (links.recoverBroadcast) links.recoverBroadcast();
    });
}
