/*
 * Runs the nodelist browser over a small compiled nodelist and pointlist, from the lazily filled
 * tree to the address handed back to a caller. Text put into the search line moves the current
 * item of the tree, and that item decides what the details panel shows, so most tests write to
 * eAddress and read the tree and the labels. Two plain functions behind the search line, one
 * completing an address and one filtering keys, are checked without a window or a nodelist. The
 * modal entry points and the browse button of the address box are answered through OnNextModal,
 * which has to be set before the call that opens the browser.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "core/base/LngTools.h"
#include "dialogs/nodelist/AdrIBox.h"
#include "dialogs/nodelist/NdlBrowser.h"
#include "dialogs/nodelist/NodelistTree.h"
#include "resources/LngIds.h"
#include "tests/config/NodelistFixture.h"
#include "tests/dialogs/DialogsTestEnv.h"
#include "tests/support/RecordingUi.h"
#include "widgets/HistoryLine.h"

namespace {

// Zone 2 with a node of its own net, a one-digit region, region 50 with two nets, and nets whose
// regions are not listed; zone 1 beside it. A pointlist gives node 101 two points, and points to
// a boss that no nodelist lists.
const std::string Nodelist = "Zone,1,America,Nowhere,ZC1,1-000-000-0000,9600,CM\r\n"
                             "Host,105,Far_Net,Far,NC105,1-105-000-0000,9600,CM\r\n"
                             ",7,Far_Seven,Far,Op7,1-105-000-0007,9600,\r\n"
                             "Zone,2,Europe,Somewhere,ZC2,7-000-000-0000,9600,CM\r\n"
                             ",1,Zone_Node,Somewhere,ZOp,7-000-000-0001,9600,\r\n"
                             "Region,5,Tiny_Region,Here,RC5,7-005-000-0000,9600,CM\r\n"
                             "Region,50,Russia,Moscow,RC50,7-050-000-0000,9600,CM\r\n"
                             ",1,Region_Node,Moscow,ROp,7-050-000-0001,9600,\r\n"
                             "Host,555,Lone_Net,There,NC555,7-555-000-0000,9600,CM\r\n"
                             "Host,4510,Other_Net,Elsewhere,NC4510,7-451-000-0000,9600,CM\r\n"
                             "Host,5020,Moscow_Net,Moscow,NC5020,7-095-111-0000,9600,CM\r\n"
                             ",1,First,Moscow,Op1,7-095-111-0001,33600,XA,U,TAX\r\n"
                             "Hub,100,Hub_Station,Moscow,HC,7-095-111-0100,9600,CM\r\n"
                             ",101,<b>x</b>,Moscow,<i>Op</i>,7-095-111-0101,9600,CM,XA\r\n"
                             "Pvt,102,Private,Moscow,Op102,-Unpublished-,9600,\r\n"
                             "Host,5030,Next_Net,Moscow,NC5030,7-095-333-0000,9600,CM\r\n";
// A "Boss" line names the node that the following points belong to. Points are written in two
// forms, with an empty first field and with the word "Point", and both must show up under
// 2:5020/101. No line of the nodelist above has node 999.
const std::string Pointlist = "Boss,2:5020/101\r\n"
                              ",1,Point_One,Moscow,P1,7-095-111-0201,9600,\r\n"
                              "Point,3,Point_Three,Moscow,P3,7-095-111-0203,9600,\r\n"
                              "Boss,2:5020/999\r\n"
                              ",1,Orphan,Nowhere,P9,7-095-111-0999,9600,\r\n";

class NodelistBrowserTest : public NodelistTest {
protected:
    void SetUp() override {
        // When compiling fails, the fatal assertion in SetUp keeps the test body from running
        // against a missing nodelist.
        ASSERT_TRUE(Compile({WriteFile("nodelist.001", Nodelist), WriteFile("points.001", Pointlist)}));
    }

    // Lists the direct children in the order shown, so a comparison also checks the sorting. An
    // item that was not opened gives a single empty text, its placeholder.
    static QStringList Texts(const QTreeWidgetItem* item) {
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
        return texts;
    }
    // Finds a child by the beginning of its text and returns the first match. A missing child is
    // recorded as a failure and gives null. Opened passes that null on, but this function and
    // Texts need a real item.
    static QTreeWidgetItem* Child(QTreeWidgetItem* item, const QString& text) {
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->text(0).startsWith(text)) return item->child(i);
        ADD_FAILURE() << "no child " << text.toStdString() << " under " << item->text(0).toStdString();
        return nullptr;
    }
    // Expanding is what makes the tree read the children, so they can be inspected when this
    // returns the item.
    static QTreeWidgetItem* Opened(QTreeWidgetItem* item) {
        if (item) item->setExpanded(true);
        return item;
    }
    static QString Shown(QWidget* browser, const char* name) { return Part<QLabel>(browser, name)->text(); }
    // Gives an empty text when no item is current, so a comparison fails with a readable value.
    static QString Current(const TNodelistBrowser& browser) {
        const QTreeWidgetItem* item = browser.findChild<QTreeWidget*>("Tree")->currentItem();
        return item ? item->text(0) : QString();
    }

    TRecordingUi Ui;
};

} // namespace

TEST_F(NodelistBrowserTest, TheTreeShowsEachLevelAndOpensAsItIsExpanded) {
    TNodelistBrowser browser;
    browser.show();
    auto* tree = Part<QTreeWidget>(&browser, "Tree");
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // An item reads as its kind and number, its name and its sysop; underscores of the nodelist
    // are shown as blanks.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Zone 1, America, ZC1");
    QTreeWidgetItem* zone = tree->topLevelItem(1);
    EXPECT_EQ(zone->text(0), "Zone 2, Europe, ZC2");
    // Nothing is read before an item is opened: one placeholder stands for the children.
    EXPECT_EQ(zone->childCount(), 1);
    EXPECT_EQ(zone->child(0)->text(0), "");

    // The zone's own nodes, its regions, and the nets whose region is not listed.
    Opened(zone);
    // Nets 555 and 4510 would belong to regions 55 and 45. The nodelist has neither, so both nets
    // hang directly under the zone, behind the regions.
    EXPECT_EQ(Texts(zone),
              (QStringList{"Node 1, Zone Node, ZOp", "Region 5, Tiny Region, RC5", "Region 50, Russia, RC50",
                           "Net 555, Lone Net, NC555", "Net 4510, Other Net, NC4510"}));
    // A region takes its own nodes and the nets that begin with its two digits; a one-digit
    // region takes none.
    QTreeWidgetItem* region = Opened(Child(zone, "Region 50"));
    EXPECT_EQ(Texts(region), (QStringList{"Node 1, Region Node, ROp", "Net 5020, Moscow Net, NC5020",
                                          "Net 5030, Next Net, NC5030"}));
    // The comma keeps the prefix from matching "Region 50" as well.
    QTreeWidgetItem* tiny = Opened(Child(zone, "Region 5,"));
    EXPECT_EQ(tiny->childCount(), 0);

    QTreeWidgetItem* net = Opened(Child(region, "Net 5020"));
    // Nodes 101 and 102 are missing here because they follow the line of hub 100 in the nodelist
    // and so belong to the hub.
    EXPECT_EQ(Texts(net), (QStringList{"Node 1, First, Op1", "Hub 100, Hub Station, HC"}));
    QTreeWidgetItem* hub = Opened(Child(net, "Hub 100"));
    EXPECT_EQ(Texts(hub), (QStringList{"Node 101, <b>x</b>, <i>Op</i>", "Node 102 (Pvt), Private, Op102"}));
    // Only a node with points can be opened.
    EXPECT_EQ(Child(hub, "Node 102")->childCount(), 0);
    QTreeWidgetItem* node = Opened(Child(hub, "Node 101"));
    // The points of 2:5020/999 are not mixed in: a point shows under its own boss.
    EXPECT_EQ(Texts(node), (QStringList{"Point 1, Point One, P1", "Point 3, Point Three, P3"}));
    EXPECT_EQ(node->child(0)->childCount(), 0);

    // Closing an item drops what it showed and puts the placeholder back.
    net->setExpanded(false);
    // The items that hub and node point to were below this net and are gone, so neither may be
    // used from here on; net itself stays valid.
    EXPECT_EQ(net->childCount(), 1);
    EXPECT_EQ(net->child(0)->text(0), "");
    Opened(net);
    EXPECT_EQ(Texts(net), (QStringList{"Node 1, First, Op1", "Hub 100, Hub Station, HC"}));
}

TEST_F(NodelistBrowserTest, SearchOpensThePathToTheTypedAddress) {
    struct Case {
        const char* typed;
        const char* selected; // the item text that ends up current
        const char* address;  // the address of the details panel
    };
    // A zone alone leads to the zone's own entry, whose net has the zone's number, hence 2:2/0; a
    // region is found in the same way as 2:50/0. A trailing separator with nothing behind it is
    // ignored, so "2:5020/102." is the node.
    const Case cases[] = {
        {"2:", "Zone 2, Europe, ZC2", "2:2/0"},
        {"2", "Zone 2, Europe, ZC2", "2:2/0"},
        {"2:50", "Region 50, Russia, RC50", "2:50/0"},
        {"2:5020/", "Net 5020, Moscow Net, NC5020", "2:5020/0"},
        {"2:4510", "Net 4510, Other Net, NC4510", "2:4510/0"},
        {"2:5020/101.3", "Point 3, Point Three, P3", "2:5020/101.3"},
        {"2:5020/102.", "Node 102 (Pvt), Private, Op102", "2:5020/102"},
        {"1:105/7", "Node 7, Far Seven, Op7", "1:105/7"},
        // Not listed: the tree stays where it was.
        {"2:5020/77", "Node 7, Far Seven, Op7", "1:105/7"},
    };
    // One browser serves all cases, and the last one depends on it: an unlisted address must leave
    // the item found by the case before.
    TNodelistBrowser browser;
    browser.show();
    auto* search = Part<QLineEdit>(&browser, "eAddress");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Setting the text is enough to start the search; no key or button is needed.
        search->setText(c.typed);
        EXPECT_EQ(Current(browser), c.selected);
        EXPECT_EQ(Shown(&browser, "lvAddress"), c.address);
    }
}

TEST_F(NodelistBrowserTest, APointWhoseBossIsNotListedLeavesTheTreeAtTheDeepestEntry) {
    TNodelistBrowser browser;
    browser.show();
    Part<QLineEdit>(&browser, "eAddress")->setText("2:5020/999.1");
    // Either place is accepted, the net or the hub inside it. What matters is that the search
    // stops at an entry that exists.
    EXPECT_TRUE(Current(browser).startsWith("Net 5020") || Current(browser).startsWith("Hub 100"))
        << Current(browser).toStdString();
    // The pointlist does hold this point, but the panel must not present it, as its node cannot be
    // reached in the tree.
    EXPECT_NE(Shown(&browser, "lvAddress"), "2:5020/999.1");
}

TEST_F(NodelistBrowserTest, DetailsShowTheNodesFieldsAsPlainTextWithItsOnlineTimes) {
    TNodelistBrowser browser;
    browser.show();
    Part<QLineEdit>(&browser, "eAddress")->setText("2:5020/101");
    // The text of a label is returned as it was set even when it is drawn as rich text, so this
    // does not prove that the tags are shown literally. The format check in the loop below does.
    EXPECT_EQ(Shown(&browser, "lvStation"), "<b>x</b>");
    EXPECT_EQ(Shown(&browser, "lvSysOp"), "<i>Op</i>");
    EXPECT_EQ(Shown(&browser, "lvPhone"), "7-095-111-0101");
    EXPECT_EQ(Shown(&browser, "lvFlags"), "CM,XA");
    EXPECT_EQ(Shown(&browser, "lvTimeUTC"), "CM");
    EXPECT_EQ(Shown(&browser, "lvTimeLocal"), "CM");
    EXPECT_EQ(Shown(&browser, "lvStatus"), "Node");
    // Goes through all labels whose names begin with "lv", so a value label added later under such
    // a name is covered as well.
    for (QLabel* label : browser.findChildren<QLabel*>())
        if (label->objectName().startsWith("lv")) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }

    Part<QLineEdit>(&browser, "eAddress")->setText("2:5020/1");
    // From the flag TAX: the letters behind the T are hours counted from A as 0, so A is 00:00 and
    // X, the 24th letter, is 23:00.
    EXPECT_EQ(Shown(&browser, "lvTimeUTC"), "00:00-23:00");
    // Local hours depend on the time zone of the machine, so the expected text is computed and not
    // written out.
    EXPECT_EQ(Shown(&browser, "lvTimeLocal").toStdString(),
              OnlineTimeToText(OnlineTimeFromFlags("XA,U,TAX", Addr("2:5020/1"), true)));
    EXPECT_EQ(Shown(&browser, "lvSpeed"), "33600");
    Part<QLineEdit>(&browser, "eAddress")->setText("2:5020/102");
    EXPECT_EQ(Shown(&browser, "lvStatus"), "Pvt");
}

TEST_F(NodelistBrowserTest, TheSearchLineTakesAddressCharactersOnlyInTheirOrder) {
    TNodelistBrowser browser;
    browser.show();
    auto* search = Part<QLineEdit>(&browser, "eAddress");
    // Pairs of keys typed and text that remains. In "2:50.20/1" the dot comes before any "/" and
    // is dropped, which joins 50 and 20 to 5020. Of doubled separators the second is dropped, and
    // letters and blanks do not get in at all.
    const std::pair<const char*, const char*> typed[] = {
        {"2:5020/101.3", "2:5020/101.3"}, {"2/5020", "25020"}, // "/" before ":" is dropped
        {"2:50.20/1", "2:5020/1"},        {"2::5020//1..3", "2:5020/1.3"},
        {"a2 :x5020", "2:5020"},
    };
    for (const auto& [keys, result] : typed) {
        SCOPED_TRACE(keys);
        // Typing adds to the text, so the line must be empty before the next keys.
        search->clear();
        // Sends real key events one at a time, because the filter judges a key by the text present
        // at that moment; setting the whole text would not test it.
        QTest::keyClicks(search, keys);
        EXPECT_EQ(search->text(), result);
    }
    // Backspace still takes a character away.
    QTest::keyClick(search, Qt::Key_Backspace);
    // Follows from the last pair of the table, which left "2:5020" in the line; another last pair
    // would need another result here.
    EXPECT_EQ(search->text(), "2:502");
}

TEST(NodelistSearchText, IsCompletedToTheEntryItNames) {
    // Missing parts are filled in: the net becomes the zone's own number, so "2" gives 2:2, while
    // node and point become 0. An empty text has no zone to take a net from, so both stay empty.
    const std::pair<const char*, const char*> cases[] = {
        {"2:", "2:2/0.0"},
        {"2", "2:2/0.0"},
        {"2:5020/", "2:5020/0.0"},
        {"2:5020", "2:5020/0.0"},
        {"2:5020/1", "2:5020/1.0"},
        {"2:5020/1.", "2:5020/1.0"},
        {"2:5020/1.3", "2:5020/1.3"},
        {"", ":/0.0"},
    };
    for (const auto& [text, whole] : cases) EXPECT_EQ(CompleteSearchText(text), whole) << text;
}

TEST(NodelistSearchText, KeyFilterFollowsTheOrderOfTheParts) {
    struct Case {
        const char* text;
        int cursor;
        char key;
        bool allowed;
    };
    // The cursor is the position where the key would go in, and the parts on either side decide. A
    // ":" at 1 in "25020" would give "2:5020" and is allowed. A "/" at 4 in "2:50.1" falls between
    // the ":" and the "." and is allowed, but at 5 it would follow the dot. A "." at 6 in
    // "2:5020/1" would stand before the "/" and is refused.
    const Case cases[] = {
        {"", 0, '7', true},          {"2", 1, ':', true},       {"2:", 2, ':', false},
        {"25020", 1, ':', true},     {"2/", 0, ':', true},      {"2/", 2, ':', false},
        {"2", 1, '/', false},        {"2:5020", 6, '/', true},  {"2:5020", 1, '/', false},
        {"2:50.1", 4, '/', true},    {"2:50.1", 5, '/', false}, {"2:5020/1", 8, '.', true},
        {"2:5020/1", 6, '.', false}, {"2:5020", 6, '.', false}, {"2:5020/1.", 9, '.', false},
        {"2:", 2, 'a', false},       {"2:", 2, ' ', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchKeyAllowed(c.text, c.cursor, c.key), c.allowed)
            << c.text << " at " << c.cursor << " key " << c.key;
}

TEST_F(NodelistBrowserTest, OkReturnsTheShownAddressAndBrowsingAtAnUnlistedNodeOpensNothing) {
    OnNextModal([](QWidget* browser) {
        // The browser opens with the start address already in its search line.
        EXPECT_EQ(Part<QLineEdit>(browser, "eAddress")->text(), "2:5020/101.1");
        Part<QPushButton>(browser, "bOK")->click();
    });
    TFidoAddress chosen{};
    const TFidoAddress start = Addr("2:5020/101.1");
    // Passing the start by pointer makes it optional; another test calls this with the result
    // argument alone.
    ASSERT_TRUE(BrowseNodelist(chosen, &start));
    EXPECT_EQ(FidoAddrStr(chosen), "2:5020/101.1");

    OnNextModal([](QWidget* browser) { Part<QPushButton>(browser, "bCancel")->click(); });
    // True although the browser is cancelled: the result tells that the browser was opened, not
    // that an address was chosen.
    EXPECT_TRUE(BrowseNodelistAt(Addr("2:4510/0")));
    // Nothing is opened for a node the nodelist does not hold.
    EXPECT_FALSE(BrowseNodelistAt(Addr("2:5020/77")));
    // No answer was set up for the call above, so a browser opened by mistake would have nobody to
    // close it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(NodelistBrowserTest, WithoutACompiledNodelistTheBrowserSaysSoAndCloses) {
    std::filesystem::remove(Index());
    // Removing the index file is not enough while a node controller may still hold what it loaded,
    // so that is freed as well.
    FreeNodeController();
    TFidoAddress chosen{};
    // No answer is prepared with OnNextModal, since the browser has to give up by itself.
    EXPECT_FALSE(BrowseNodelist(chosen));
    ASSERT_EQ(Ui.Notices.size(), 1u);
    EXPECT_EQ(Ui.Notices[0], LngStr(LngNoCompiledNodelist));
}

TEST_F(NodelistBrowserTest, TheAddressBoxTakesTheBrowsedAddress) {
    // In list mode the browsed address is added behind the text with a blank between them; in
    // single mode it replaces the text, as the line may hold one address.
    for (bool listMode : {true, false}) {
        SCOPED_TRACE(listMode);
        TFidoAddressInput box("Poll nodes", listMode, nullptr);
        box.show();
        auto* line = Part<THistoryLine>(&box, "hlAddress");
        line->setEditText("2:5020/1");
        // Must be set before the click, which does not return until the browser has closed.
        OnNextModal([](QWidget* browser) {
            Part<QLineEdit>(browser, "eAddress")->setText("2:5020/102");
            Part<QPushButton>(browser, "bOK")->click();
        });
        Part<QPushButton>(&box, "bBrowse")->click();
        EXPECT_EQ(line->currentText(), listMode ? "2:5020/1 2:5020/102" : "2:5020/102");
        // Cancelled, the browser changes nothing.
        OnNextModal([](QWidget* browser) { Part<QPushButton>(browser, "bCancel")->click(); });
        Part<QPushButton>(&box, "bBrowse")->click();
        // The same text as before the second click: cancelling must neither add the address again
        // nor clear the line.
        EXPECT_EQ(line->currentText(), listMode ? "2:5020/1 2:5020/102" : "2:5020/102");
        line->setEditText(QString());
        box.reject();
    }
}
