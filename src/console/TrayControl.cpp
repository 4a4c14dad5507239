/*
 * Shows the console's icon in one of two ways: as a system tray icon, or, when no tray exists or
 * the caller forces it, as a frameless always-on-top button placed near the screen's lower right
 * corner. The constructor creates exactly one of tray_ and fallback_, and every other method
 * checks which one exists. Both report a click through the single clicked signal. setHint and
 * setNote build one tooltip from the hint and note, and setMenuAction puts an entry in the tray's
 * context menu or in the button's right-click menu.
 */
#include "TrayControl.h"

#include "SeatIconImages.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

TrayControl::TrayControl(QObject* parent, bool forceFallback) : QObject(parent) {
    // Both densities, so a high-DPI panel shows it sharp.
    QIcon icon;
    // The icon holds the Online seat image at ratios 1.0 and 2.0, and the platform picks whichever
    // suits the display.
    for (qreal ratio : {1.0, 2.0})
        icon.addPixmap(QPixmap::fromImage(seatIconImage(SeatIcon::Online, ratio)));
    if (!forceFallback && QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(icon, this);
        tray_->setObjectName(QStringLiteral("TrayIcon1"));
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            // Only a single click or a double click emits clicked; a context click is left to the
            // tray's context menu.
            if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) emit clicked();
        });
        tray_->show();
        return;
    }
    // The button has no parent, so it is its own top-level window and the destructor deletes it.
    // It starts hidden until mainWindowHidden(true) shows it.
    fallback_ = new QPushButton(icon, QStringLiteral("返回教师机"));
    fallback_->setObjectName(QStringLiteral("TrayIcon1"));
    fallback_->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    fallback_->setIconSize(QSize(32, 32));
    fallback_->resize(fallback_->sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Keeps an 8 px gap from the available area's right and bottom edges. For example, with
        // area.right() 1919 and a button 120 px wide, x is 1919 - 120 - 8 = 1791. With no primary
        // screen, the button stays where Qt first puts it.
        fallback_->move(area.right() - fallback_->width() - 8, area.bottom() - fallback_->height() - 8);
    }
    connect(fallback_, &QPushButton::clicked, this, &TrayControl::clicked);
}

TrayControl::~TrayControl() {
    // data() is null if the button was already destroyed, and deleting null does nothing. menu_
    // has no parent, so it is freed here.
    delete fallback_.data();
    delete menu_;
}

void TrayControl::setMenuAction(QAction* action) {
    if (tray_) {
        // The menu is made on the first call only, and later calls append to it. The tray never
        // takes ownership of it.
        if (!menu_) menu_ = new QMenu;
        menu_->addAction(action);
        tray_->setContextMenu(menu_);
    }
    if (fallback_) {
        fallback_->addAction(action);
        fallback_->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
}

void TrayControl::setHint(const QString& hint) {
    hint_ = hint;
    if (tray_) tray_->setToolTip(tooltip());
    if (fallback_) fallback_->setToolTip(tooltip());
}

QString TrayControl::tooltip() const {
    // An empty note gives the hint alone. Otherwise the result is the hint, a newline and the
    // note.
    return note_.isEmpty() ? hint_ : hint_ + QLatin1Char('\n') + note_;
}

void TrayControl::setNote(const QString& note) {
    note_ = note;
    // Calls setHint again so both widgets get the rebuilt tooltip.
    setHint(hint_);
}

void TrayControl::notify(const QString& title, const QString& text) {
    if (tray_) {
        // The balloon stays for 15000 ms at most.
        tray_->showMessage(title, text, QSystemTrayIcon::Information, 15000);
    } else if (fallback_) {
        // Without a tray, the title is dropped and the text is added to the tooltip. It stays
        // there until the next setHint or setNote rebuilds the tooltip.
        fallback_->setToolTip(tooltip() + QLatin1Char('\n') + text);
    }
}

void TrayControl::mainWindowHidden(bool hidden) {
    // The button is visible only while the main window is hidden.
    if (fallback_) fallback_->setVisible(hidden);
}
