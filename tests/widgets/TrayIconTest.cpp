/*
 * Checks when the tray icon is wanted, what minimizing does on a desktop without a tray, how the
 * tip is made and which action a right click takes. Minimizing also sets AppMinimized, a flag
 * outside the tray object, so tests that minimize restore before they end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <string>
#include <vector>

#include "widgets/TrayIcon.h"

namespace {

TEST(TrayIcon, WantedWhileActiveAndMinimizedOrSeparate) {
    QMainWindow window;
    TTrayIcon tray(&window);
    EXPECT_FALSE(tray.IconWanted());
    tray.SetActive(true);
    // Being active is not enough by itself: a separate icon or a minimized application must be
    // added, and without being active neither counts.
    EXPECT_FALSE(tray.IconWanted());
    tray.SetSeparateIcon(true);
    EXPECT_TRUE(tray.IconWanted());
    tray.SetSeparateIcon(false);
    tray.AppMinimize();
    EXPECT_TRUE(tray.IconWanted());
    EXPECT_TRUE(AppMinimized);
    tray.AppRestore();
    EXPECT_FALSE(tray.IconWanted());
    EXPECT_FALSE(AppMinimized);
    tray.SetActive(false);
    tray.AppMinimize();
    EXPECT_FALSE(tray.IconWanted());
    tray.AppRestore();
}

TEST(TrayIcon, WithoutATrayTheWindowStaysAndOneLineSaysSo) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this desktop has a tray";
    QMainWindow window;
    window.show();
    TTrayIcon tray(&window);
    std::vector<std::string> log;
    tray.OnLog = [&log](const std::string& line) { log.push_back(line); };
    int minimized = 0;
    tray.OnMinimize = [&minimized] { ++minimized; };
    tray.SetActive(true);
    tray.AppMinimize();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray.Added());
    tray.AppRestore();
    tray.AppMinimize();
    // Minimizing twice logs the missing tray once, but fires the event both times.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(minimized, 2);
    tray.AppRestore();
}

TEST(TrayIcon, TipIsTheHintCutOrTheApplicationName) {
    QMainWindow window;
    TTrayIcon tray(&window);
    EXPECT_EQ(tray.TipText(), QApplication::applicationName());
    // The hint is longer than MaxHint, so the tip is cut to exactly that length.
    tray.SetHint(QString(200, 'x'));
    EXPECT_EQ(tray.TipText().size(), TTrayIcon::MaxHint);
}

TEST(TrayIcon, RightClickOnAShownWindowFiresTheEventOnly) {
    QMainWindow window;
    window.show();
    TTrayIcon tray(&window);
    QMenu menu;
    // The menu is set so that the test can show it stays closed while the window is visible.
    tray.PopupMenu = &menu;
    int clicks = 0;
    tray.OnRightClick = [&clicks](QPoint) { ++clicks; };
    tray.PopupAtCursor();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(menu.isVisible());
}

} // namespace
