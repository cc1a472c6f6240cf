/*
 * Drives a real TAdvGrid with synthetic key and wheel events and checks the outcome through cell
 * texts, the current row and the editor state. A test first calls Show, which builds the grid in
 * the fixture's window and gives it the focus, then sends events and compares the string from
 * Column(). The options and the read-only flag passed to Show decide which keys are expected to
 * act.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <string>

#include "core/ui/ScrollBars.h"
#include "widgets/AdvGrid.h"

namespace {

// A shown grid "Grid" with the focus, in a window of its own; rows of one data column.
class ShownGrid : public ::testing::Test {
protected:
    // Texts go to column 1 from row 1 on, so row 0 and column 0 stay unwritten. Two texts give a
    // RowCount of 3.
    void Show(TxGridOptions options, std::initializer_list<const char*> rows, bool readOnly = false) {
        // The window is the parent and deletes the grid with itself; grid_ does not own it.
        grid_ = new TAdvGrid(&window_);
        grid_->setObjectName("Grid");
        grid_->ReadOnly = readOnly;
        grid_->SetOptions(options);
        grid_->SetColCount(2);
        grid_->SetRowCount(1 + int(rows.size()));
        int row = 1;
        for (const char* text : rows) grid_->SetCellText(1, row++, text);
        window_.resize(300, 200);
        grid_->resize(300, 200);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        // A widget gets the keyboard focus only in an active window, so showing, exposing and
        // activating come before setFocus.
        QApplication::setActiveWindow(&window_);
        grid_->setFocus();
    }

    TAdvGrid& Grid() { return *window_.findChild<TAdvGrid*>("Grid"); }

    // Each row ends with ";", so an empty row still shows: "a;;c;" is three rows with the second
    // one empty.
    std::string Column() {
        std::string shown;
        for (int r = 1; r < Grid().RowCount(); ++r) shown += Grid().GetCellText(1, r) + ";";
        return shown;
    }

    QWidget window_;
    TAdvGrid* grid_ = nullptr;
};

constexpr TxGridOptions Editing = DefaultGridOptions | GridOptionBit(TxGridOption::goEditing);

TEST_F(ShownGrid, TypingOpensTheEditorAndEnterStoresTheValue) {
    Show(Editing, {"", "old"});
    Grid().SetRow(1);
    // This key opens the editor and is also its first character: the "a" here and the "bc" typed
    // below give the stored "abc".
    QTest::keyClick(&Grid(), Qt::Key_A);
    auto* editor = window_.findChild<TxInplaceEdit*>("InplaceEdit");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(Grid().EditorMode());
    QTest::keyClicks(editor, "bc");
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits and closes its editor through a queued call.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Grid().EditorMode());
    EXPECT_EQ(Column(), "abc;old;");
}

TEST_F(ShownGrid, WithoutEditingTypingOpensNoEditor) {
    Show(DefaultGridOptions, {"x"});
    QTest::keyClick(&Grid(), Qt::Key_A);
    QTest::keyClick(&Grid(), Qt::Key_F2);
    EXPECT_FALSE(Grid().EditorMode());
    EXPECT_EQ(Column(), "x;");
}

TEST_F(ShownGrid, TheWheelScrollsTheRowsButLeavesTheCurrentCell) {
    Show(DefaultGridOptions,
         {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15",
          "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30"});
    Grid().SetRow(2);
    const int top = Grid().TopRow();
    // An angle of -120 is one wheel notch downwards. The event goes to the viewport, which is the
    // widget that receives wheel events in a scroll area.
    QWheelEvent notch(QPointF(50, 50), Grid().viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Grid().viewport(), &notch);
    EXPECT_TRUE(notch.isAccepted());
    const int lines = WheelScrollLines();
    // With zero lines the next check would pass without any scrolling.
    ASSERT_GT(lines, 0);
    EXPECT_EQ(Grid().TopRow(), top + lines);
    EXPECT_EQ(Grid().Row(), 2);
}

TEST_F(ShownGrid, RowHotkeysWorkEvenOnAReadOnlyGridWithoutEditing) {
    Show(DefaultGridOptions, {"a", "b", "c"}, true);
    // Row 2 holds "b". Ctrl+Y removes it, Alt+Insert then puts an empty row in its place above
    // "c", and Ctrl with the keypad plus appends an empty row and makes it current, which is why
    // Row() ends at 4.
    Grid().SetRow(2);
    QTest::keyClick(&Grid(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Column(), "a;c;");
    QTest::keyClick(&Grid(), Qt::Key_Insert, Qt::AltModifier);
    EXPECT_EQ(Column(), "a;;c;");
    QTest::keyClick(&Grid(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Column(), "a;;c;;");
    EXPECT_EQ(Grid().Row(), 4);
    QTest::keyClick(&Grid(), Qt::Key_F5);
    EXPECT_EQ(Column(), "a;;c;;") << "the menu's own keys follow its disabled items";
}

TEST_F(ShownGrid, TheMenusKeysActWhenItsItemsAreEnabled) {
    Show(Editing, {"a", "b"});
    Grid().SetRow(1);
    // F6 doubles the current row and F5 appends an empty one. Ctrl+Delete then takes away that
    // appended row, not one of the "a" rows, so F5 must have made it current.
    QTest::keyClick(&Grid(), Qt::Key_F6);
    EXPECT_EQ(Column(), "a;a;b;");
    QTest::keyClick(&Grid(), Qt::Key_F5);
    EXPECT_EQ(Column(), "a;a;b;;");
    QTest::keyClick(&Grid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Column(), "a;a;b;");
    QTest::keyClick(&Grid(), Qt::Key_F2);
    EXPECT_TRUE(Grid().EditorMode());
}

TEST_F(ShownGrid, AFixedTableTakesNoRowHotkeys) {
    // Editing is on here, so only the added goFixedNumCols can be what stops the three keys.
    Show(Editing | GridOptionBit(TxGridOption::goFixedNumCols), {"a", "b"});
    Grid().SetRow(1);
    QTest::keyClick(&Grid(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(&Grid(), Qt::Key_Insert, Qt::AltModifier);
    QTest::keyClick(&Grid(), Qt::Key_F5);
    EXPECT_EQ(Column(), "a;b;");
}

} // namespace
