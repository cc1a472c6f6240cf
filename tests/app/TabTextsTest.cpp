// The tab list brought to new texts: the tabs end as wanted, a tab whose text stays is the same
// tab (its data goes with it, a renamed one would carry another's), and only what came or went is
// edited, each edit laying every tab out again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/mainwindow/TabTexts.h"
#include "tests/app/OffscreenApp.h"

namespace {

QStringList Texts(const QTabBar& bar) {
    QStringList texts;
    for (int i = 0; i < bar.count(); ++i) texts << bar.tabText(i);
    return texts;
}

struct TTabCase {
    const char* What;
    QStringList Before;
    QStringList After;
    int Edits;
};

} // namespace

TEST(TabTexts, EditsOnlyTheTabsThatCameOrWentAndKeepsTheOthers) {
    EnsureWindowTestApplication();
    const QStringList daemon = {"Polls", "Outbound", "Daemon"};
    const TTabCase cases[] = {
        {"nothing changed", daemon + QStringList{"TCP/IP 1", "TCP/IP 2"},
         daemon + QStringList{"TCP/IP 1", "TCP/IP 2"}, 0},
        {"a session in the middle ended",
         daemon + QStringList{"TCP/IP 1", "TCP/IP 2", "TCP/IP 3", "TCP/IP 4"},
         daemon + QStringList{"TCP/IP 1", "TCP/IP 3", "TCP/IP 4"}, 1},
        {"one ended, another began", daemon + QStringList{"TCP/IP 1", "TCP/IP 2", "TCP/IP 3"},
         daemon + QStringList{"TCP/IP 1", "TCP/IP 3", "TCP/IP 4"}, 2},
        {"the first session ended", daemon + QStringList{"TCP/IP 1", "TCP/IP 2"},
         daemon + QStringList{"TCP/IP 2"}, 1},
        {"the daemon stopped", daemon + QStringList{"TCP/IP 1", "TCP/IP 2"}, {"Polls", "Outbound"}, 3},
        {"a dial-up line opened before the polls",
         {"Polls", "Outbound"},
         {"Modem 1", "Polls", "Outbound"},
         1},
        {"the captions changed language", {"Polls", "Outbound"}, {"Poll", "Ausgang"}, 4},
        {"repeated texts", {"A", "A", "B"}, {"A", "B", "A"}, 2},
        {"from none", {}, daemon, 3},
    };
    for (const TTabCase& c : cases) {
        SCOPED_TRACE(c.What);
        QTabBar bar;
        for (const QString& text : c.Before) bar.setTabData(bar.addTab(text), text);
        EXPECT_EQ(SetTabTexts(bar, c.After), c.Edits);
        EXPECT_EQ(Texts(bar), c.After);
        for (int i = 0; i < bar.count(); ++i) {
            const QVariant data = bar.tabData(i);
            if (data.isValid()) {
                EXPECT_EQ(data.toString(), bar.tabText(i)) << "tab " << i << " was renamed";
            }
        }
    }
}

namespace {

// Counts the times it got the focus.
class TFocusCounter : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int FocusIns = 0;

protected:
    void focusInEvent(QFocusEvent* event) override {
        ++FocusIns;
        QLineEdit::focusInEvent(event);
    }
};

} // namespace

// A shown bar is hidden while several edits are made: it shows again, its current tab and the
// keyboard focus stay, and no other control gets the focus meanwhile.
TEST(TabTexts, AShownBarEditedAtOnceKeepsItsPlaceAndTheFocus) {
    EnsureWindowTestApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QTabBar(&window);
    auto* next = new TFocusCounter(&window);
    layout->addWidget(bar);
    layout->addWidget(next);
    for (const char* text : {"Polls", "Outbound", "Daemon", "TCP/IP 1", "TCP/IP 2"}) bar->addTab(text);
    bar->setCurrentIndex(2);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    bar->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    if (!bar->hasFocus()) GTEST_SKIP() << "the platform gives no keyboard focus";
    next->FocusIns = 0;
    EXPECT_EQ(SetTabTexts(*bar, {"Polls", "Outbound", "Daemon", "TCP/IP 3", "TCP/IP 4"}), 4);
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->hasFocus());
    EXPECT_EQ(next->FocusIns, 0);
    EXPECT_EQ(bar->currentIndex(), 2);
    EXPECT_EQ(Texts(*bar), (QStringList{"Polls", "Outbound", "Daemon", "TCP/IP 3", "TCP/IP 4"}));
}
