// The window's tab bar keeps each text's size: the sizes still follow the texts, and a new font
// measures them anew.

#include <gtest/gtest.h>

#include <QApplication>

#include <vector>

#include "app/mainwindow/MainTabBar.h"
#include "tests/app/OffscreenApp.h"

namespace {

// The sizes of the tabs as a plain bar measures them.
std::vector<int> PlainWidths(const QStringList& texts, const QFont& font) {
    QTabBar plain;
    plain.setFont(font);
    for (const QString& text : texts) plain.addTab(text);
    plain.resize(2000, 40);
    plain.show();
    std::vector<int> widths;
    for (int i = 0; i < plain.count(); ++i) widths.push_back(plain.tabRect(i).width());
    return widths;
}

std::vector<int> Widths(const QTabBar& bar) {
    std::vector<int> widths;
    for (int i = 0; i < bar.count(); ++i) widths.push_back(bar.tabRect(i).width());
    return widths;
}

} // namespace

TEST(MainTabBar, TabsAreAsWideAsAPlainBarsAlsoAfterAFontChange) {
    EnsureWindowTestApplication();
    const QStringList texts{"Polls", "Outbound", "Daemon", "TCP/IP 1", "TCP/IP 12"};
    TMainTabBar bar;
    for (const QString& text : texts) bar.addTab(text);
    bar.resize(2000, 40);
    bar.show();
    EXPECT_EQ(Widths(bar), PlainWidths(texts, bar.font()));
    QFont larger = bar.font();
    larger.setPointSize(larger.pointSize() * 3);
    bar.setFont(larger);
    EXPECT_EQ(Widths(bar), PlainWidths(texts, larger));
}
