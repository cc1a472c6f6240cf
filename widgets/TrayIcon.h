#pragma once
// The notification-area icon of the main window. While active, minimising the window hides it
// behind the icon; with SeparateIcon the icon stays while the window is shown. On a desktop
// without a tray the window is never hidden (it would be lost) and one line says so.

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QMenu;
class QSystemTrayIcon;
class QWidget;

// True while the application is minimized.
extern bool AppMinimized;

class TTrayIcon : public QObject {
public:
    static constexpr int MaxHint = 127;
    static constexpr int MaxBalloonText = 255;
    static constexpr int MaxBalloonTitle = 63;
    static constexpr int BalloonMs = 5000;

    // Follows the window's minimize and restore from now on.
    explicit TTrayIcon(QWidget* window);
    ~TTrayIcon() override;

    bool Active() const { return active_; }
    void SetActive(bool active);
    bool SeparateIcon() const { return separate_; }
    void SetSeparateIcon(bool separate);
    bool Minimized() const { return minimized_; }
    const QString& Hint() const { return hint_; }
    void SetHint(const QString& hint);
    void SetIcon(const QIcon& icon);
    // Not owned.
    QMenu* PopupMenu = nullptr;

    // The tip shown: at most MaxHint characters of the hint, the application name without one.
    QString TipText() const;
    // Whether the icon belongs in the tray now; Added() tells whether it is there.
    bool IconWanted() const { return active_ && (minimized_ || separate_); }
    bool Added() const { return added_; }
    // After the tray came back (a restarted panel): shown again when wanted.
    void AddIcon();

    void ShowBalloon(const QString& title, const QString& text);
    void AppMinimize();
    void AppRestore();
    // A right click: the menu only when the window is hidden or the icon is separate.
    void PopupAtCursor();

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void(QPoint)> OnRightClick;
    std::function<void()> OnMinimize;
    std::function<void()> OnRestore;
    std::function<void(const std::string&)> OnLog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();
    void RemoveIcon();
    bool TrayAvailable();

    QWidget* window_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool active_ = false;
    bool separate_ = false;
    bool minimized_ = false;
    bool added_ = false;
    bool noTrayLogged_ = false;
    QString hint_;
};
