/*
 * Puts a main window behind a notification-area icon and brings it back. A filter on the window
 * turns its state changes into AppMinimize and AppRestore, which set minimized_ and, while active,
 * let Apply compare IconWanted() with added_ and show or hide the icon. SetActive and
 * SetSeparateIcon end in the same Apply, so the icon follows whichever of the flags changed.
 */
#include "widgets/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

bool AppMinimized = false;

// minimized_ starts from the window's own state, so a window already minimized here does not count
// as a new minimize at its next state change.
TTrayIcon::TTrayIcon(QWidget* window)
    : QObject(window), window_(window), icon_(std::make_unique<QSystemTrayIcon>()),
      minimized_(window->isMinimized()) {
    setObjectName(QStringLiteral("TTrayIcon"));
    icon_->setToolTip(TipText());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         switch (reason) {
                         case QSystemTrayIcon::Trigger:
                             if (OnClick) OnClick();
                             break;
                         case QSystemTrayIcon::DoubleClick:
                             if (OnDblClick) OnDblClick();
                             break;
                         case QSystemTrayIcon::Context:
                             PopupAtCursor();
                             break;
                         default:
                             break;
                         }
                     });
    window_->installEventFilter(this);
}

TTrayIcon::~TTrayIcon() {
    RemoveIcon();
}

bool TTrayIcon::TrayAvailable() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) return true;
    if (!noTrayLogged_ && OnLog)
        OnLog("No system tray on this desktop: the window stays shown when minimized");
    noTrayLogged_ = true;
    return false;
}

void TTrayIcon::AddIcon() {
    // Forgets the earlier show, since Apply leaves an icon it believes present alone.
    added_ = false;
    Apply();
}

void TTrayIcon::Apply() {
    if (IconWanted() && !added_) {
        if (!TrayAvailable()) return;
        icon_->show();
        // AppMinimize hides the window on the strength of this flag, so it is taken from the icon
        // itself.
        added_ = icon_->isVisible();
    } else if (!IconWanted() && added_) {
        RemoveIcon();
    }
}

void TTrayIcon::RemoveIcon() {
    if (!added_) return;
    icon_->hide();
    added_ = false;
}

void TTrayIcon::SetActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    Apply();
}

void TTrayIcon::SetSeparateIcon(bool separate) {
    separate_ = separate;
    Apply();
}

QString TTrayIcon::TipText() const {
    return hint_.isEmpty() ? QApplication::applicationName() : hint_.left(MaxHint);
}

void TTrayIcon::SetHint(const QString& hint) {
    if (hint_ == hint) return;
    hint_ = hint;
    icon_->setToolTip(TipText());
}

void TTrayIcon::SetIcon(const QIcon& icon) {
    icon_->setIcon(icon);
}

void TTrayIcon::ShowBalloon(const QString& title, const QString& text) {
    if (!added_ || !QSystemTrayIcon::supportsMessages()) return;
    icon_->showMessage(title.left(MaxBalloonTitle), text.left(MaxBalloonText), QSystemTrayIcon::Information,
                       BalloonMs);
}

void TTrayIcon::AppMinimize() {
    AppMinimized = true;
    minimized_ = true;
    if (active_) {
        Apply();
        // Hidden only behind an icon that is really there: else it could not be brought back.
        if (added_) window_->hide();
    }
    if (OnMinimize) OnMinimize();
}

void TTrayIcon::AppRestore() {
    // Cleared first: showNormal() changes the window state, and the filter would otherwise see a
    // restore still pending and call AppRestore again.
    minimized_ = false;
    if (active_) {
        window_->showNormal();
        window_->activateWindow();
        Apply();
    }
    if (OnRestore) OnRestore();
    // Cleared last, so OnRestore still sees AppMinimized true while Minimized() is already false.
    AppMinimized = false;
}

void TTrayIcon::PopupAtCursor() {
    const QPoint at = QCursor::pos();
    // popup() returns at once, so OnRightClick runs with the menu open; it runs too when no menu
    // is shown.
    if (PopupMenu && (!window_->isVisible() || separate_)) PopupMenu->popup(at);
    if (OnRightClick) OnRightClick(at);
}

bool TTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowStateChange) {
        // Only a mismatch with minimized_ counts: going from normal to maximized has both false
        // and calls neither.
        if (window_->isMinimized() && !minimized_)
            AppMinimize();
        else if (!window_->isMinimized() && minimized_)
            AppRestore();
    }
    return QObject::eventFilter(watched, event);
}
