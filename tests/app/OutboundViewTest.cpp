// The outbound view over the fixture's outbound: nodes and files with their texts and images,
// the sort by the header, and the cursor and the opened nodes kept across refreshes.

#include <QHeaderView>

#include "tests/app/OutboundFixture.h"

using namespace outbound_fixture;

namespace {

// Reads the image number stored on the row rather than the drawn icon. A row without one gives 0.
int IconOf(const QTreeWidgetItem* row) {
    return row->data(0, OutIconRole).toInt();
}

} // namespace

TEST_F(OutboundWindow, ShowsEveryNodeAndFileWithItsImage) {
    // Address order: a point follows its own node, and zone 3 comes after all of zone 2.
    EXPECT_EQ(NodeTexts(), (QStringList{"2:5020/1", "2:5020/1.10", "2:5020/2", "2:5020/7", "3:100/5"}));
    struct Row {
        const char* node;
        QString text;
        int icon;
        const char* size;
        const char* type;
        const char* onSent;
    };
    // The flow list's "^" before report.zip shows up as O/Kill, while notes.txt, listed without
    // it, has an empty last column. The packets show O/Kill with no mark of their own, and the
    // boxed file shows F/Kill.
    const Row rows[] = {
        {"2:5020/1", QString::fromStdString((files / "notes.txt").string()), OutIconFile, "10", "Crash", ""},
        {"2:5020/1", "report.zip", OutIconFile, "1,000", "Crash", "O/Kill"},
        {"2:5020/1.10", "0000000A.HUT (mail packet)", OutIconPacket, "50", "Hold", "O/Kill"},
        {"2:5020/2", "139C0002.OUT (mail packet)", OutIconPacket, "300", "Normal", "O/Kill"},
        {"2:5020/7", QString::fromStdString((home / "boxes" / "box7" / "boxed.txt").string()), OutIconFile,
         "5", "Normal", "F/Kill"},
        {"3:100/5", QString::fromStdString((files / "zone3.txt").string()), OutIconFile, "20,000", "Normal",
         ""},
    };
    for (const Row& row : rows) {
        QTreeWidgetItem* node = NodeRow(row.node);
        ASSERT_NE(node, nullptr) << row.node;
        EXPECT_EQ(IconOf(node), OutIconFolder) << row.node;
        EXPECT_TRUE(node->font(0).bold()) << row.node;
        QTreeWidgetItem* file = nullptr;
        // The comparison is by ending, so an expected text may be a bare name such as report.zip
        // even where the row shows more in front of it.
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0).endsWith(row.text)) file = node->child(i);
        ASSERT_NE(file, nullptr) << row.node << " " << row.text.toStdString();
        EXPECT_EQ(IconOf(file), row.icon) << row.text.toStdString();
        EXPECT_EQ(file->text(1), row.size) << row.text.toStdString();
        EXPECT_EQ(file->text(2), row.type) << row.text.toStdString();
        EXPECT_EQ(file->text(3), row.onSent) << row.text.toStdString();
        EXPECT_FALSE(file->text(4).isEmpty()) << "no age for " << row.text.toStdString();
    }
    // The node's size is the sum of its files: 1000 + 10.
    EXPECT_EQ(NodeRow("2:5020/1")->text(1), "1,010");
    // Spaces count here: the C for crash stands third in a text of seven characters.
    EXPECT_EQ(NodeRow("2:5020/1")->text(2), "  C    ");
}

TEST_F(OutboundWindow, TheSizeHeaderSortsLargerFirstThenSmallerFirst) {
    QHeaderView* header = Outline()->header();
    // The header's signal is emitted directly, which stands for a click on the second section.
    emit header->sectionClicked(1);
    // The sort column is the section number plus one, and its sign is the direction: section 1
    // gives 2, and a second click gives -2. Counting from one lets the first column have a sign as
    // well.
    EXPECT_EQ(form->OutboundView().SortColumn(), 2);
    // By node totals: 20,000, then 1,010, 300, 50 and 5.
    EXPECT_EQ(NodeTexts(), (QStringList{"3:100/5", "2:5020/1", "2:5020/2", "2:5020/1.10", "2:5020/7"}));
    emit header->sectionClicked(1);
    EXPECT_EQ(form->OutboundView().SortColumn(), -2);
    EXPECT_EQ(NodeTexts(), (QStringList{"2:5020/7", "2:5020/1.10", "2:5020/2", "2:5020/1", "3:100/5"}));
    // The files of a node follow the same column.
    QTreeWidgetItem* node = NodeRow("2:5020/1");
    // Smaller first is in force, so notes.txt with 10 bytes comes before report.zip with 1000.
    EXPECT_TRUE(node->child(0)->text(0).endsWith("notes.txt")) << node->child(0)->text(0).toStdString();
    // Another section starts its own sort instead of turning the last one round, which brings back
    // the address order.
    emit header->sectionClicked(0);
    EXPECT_EQ(NodeTexts(), (QStringList{"2:5020/1", "2:5020/1.10", "2:5020/2", "2:5020/7", "3:100/5"}));
}

TEST_F(OutboundWindow, TheCursorAndTheOpenedNodesStayAcrossARefresh) {
    QTreeWidgetItem* node = NodeRow("2:5020/1");
    node->setExpanded(true);
    EXPECT_EQ(IconOf(node), OutIconFolderOpen);
    // The cursor is put on a file, not on a node, so the refresh has to find its way back to a row
    // one level down.
    Outline()->setCurrentItem(NodeRow("3:100/5")->child(0));
    // A new node sorts in before the selected one.
    WriteFile(outb / "139C0009.CUT", "c");
    Rescan();
    // The new file's 0009 is node 9, so 2:5020/9 joins the first five.
    ASSERT_EQ(Outline()->topLevelItemCount(), 6);
    ASSERT_NE(Outline()->currentItem(), nullptr);
    // Compared by text, since the row itself may be a new object after the refresh.
    EXPECT_TRUE(Outline()->currentItem()->text(0).endsWith("zone3.txt"));
    EXPECT_TRUE(NodeRow("2:5020/1")->isExpanded());
    EXPECT_EQ(IconOf(NodeRow("2:5020/1")), OutIconFolderOpen);
    EXPECT_FALSE(NodeRow("2:5020/2")->isExpanded());
}

TEST_F(OutboundWindow, ABusyNodeSaysSo) {
    // An empty file is enough: it shares the base name 139C0002 with the node's packet, and its
    // extension marks the node as busy.
    WriteFile(outb / "139C0002.BSY", "");
    Rescan();
    QTreeWidgetItem* node = NodeRow("2:5020/2");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), "2:5020/2 (busy)");
    EXPECT_EQ(IconOf(node), OutIconBusy);
}

TEST_F(OutboundWindow, AChangeInsideOneNodeRewritesOnlyThatNodesRows) {
    NodeRow("2:5020/1")->setExpanded(true);
    // This pointer is kept across the rescan on purpose. Finding the same object afterwards proves
    // that the node's rows were not rebuilt.
    QTreeWidgetItem* other = NodeRow("3:100/5")->child(0);
    Outline()->setCurrentItem(other);
    // A tosser adds a file to the node's flow list.
    WriteFile(files / "extra.txt", std::string(60, 'e'));
    // The old list is read in full before WriteFile is entered, which matters because opening the
    // file there empties it.
    WriteFile(outb / "139C0001.CLO",
              ReadFile(outb / "139C0001.CLO") + (files / "extra.txt").string() + "\r\n");
    Rescan();
    EXPECT_EQ(NodeRow("3:100/5")->child(0), other) << "an unchanged node's rows stay as they were";
    EXPECT_EQ(Outline()->currentItem(), other);
    QTreeWidgetItem* node = NodeRow("2:5020/1");
    // 1000 + 10 + 60, the new file included.
    EXPECT_EQ(node->text(1), "1,070");
    EXPECT_TRUE(node->isExpanded());
    // The row ends in an empty last field because the added line has no "^".
    EXPECT_TRUE(Snapshot().contains("2:5020/1|" + QString::fromStdString((files / "extra.txt").string()) +
                                    "|60|Crash|"))
        << Snapshot().join("\n").toStdString();
    // The rows point at the window's copy: the popup's selection reads the new sizes.
    Outline()->setCurrentItem(node);
    ASSERT_NE(form->OutboundView().SelectedNode(), nullptr);
    EXPECT_EQ(form->OutboundView().SelectedNode()->Size, 1070U);
}
