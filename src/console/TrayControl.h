#pragma once
// TrayIcon1: the tray icon, visible for the whole run, a hint that broadcasts
// set, and a menu with the broadcast's stop. Where the desktop has no system tray, a small always-on-top
// window stands in for it while the main window is hidden, so the teacher
// always has the click that brings the console back.
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;

class TrayControl : public QObject {
    Q_OBJECT
public:
    // forceFallback: use the stand-in window even when a tray exists (tests).
    explicit TrayControl(QObject* parent = nullptr, bool forceFallback = false);
    ~TrayControl() override;

    void setHint(const QString& hint);
    QString hint() const { return hint_; }
    // A line shown under the hint in the tooltip (the desktop session's
    // limits); empty: the tooltip is the hint alone.
    void setNote(const QString& note);
    // A passing message from the icon, or the stand-in's tooltip; shown once
    // per call, never modal.
    void notify(const QString& title, const QString& text);
    bool usesSystemTray() const { return tray_ != nullptr; }
    // Call when the main window is hidden or shown again.
    void mainWindowHidden(bool hidden);
    // The entry of the icon's menu (right click), also on the stand-in window.
    void setMenuAction(QAction* action);
    // The stand-in window, null with a system tray.
    QPushButton* fallbackWindow() const { return fallback_.data(); }

signals:
    void clicked();

private:
    QSystemTrayIcon* tray_ = nullptr;
    QPointer<QPushButton> fallback_;
    QMenu* menu_ = nullptr;
    QString hint_;
    QString note_;
    QString tooltip() const;
};
