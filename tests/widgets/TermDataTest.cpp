/*
 * Feeds characters to the terminal screen and checks the cursor, the rectangle reported for
 * repainting and the pixels drawn. The cursor rules are a table of cases run by one parameterized
 * test, while scrolling is checked by comparing whole bitmaps. The terminal pane and the modem
 * lamps are compared with stored reference images. Expected rectangles follow from cells of 8 by
 * 12 pixels inside a margin of 2.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <string>

#include "tests/widgets/ImageCompare.h"
#include "widgets/MicroTerm.h"
#include "widgets/ModemLamp.h"
#include "widgets/TermData.h"

namespace {

// Pixel size of a pane of cols x rows cells.
int PaneWidth(int cols) {
    // The margin counts on both sides: 80 columns give 80 * 8 + 2 * 2 = 644 pixels.
    return cols * TTermData::CellWidth + 2 * TTermData::Margin;
}
int PaneHeight(int rows) {
    return rows * TTermData::CellHeight + 2 * TTermData::Margin;
}

// Width and Height are pixels, not cells. Column and Row are the zero-based cursor position after
// the last character.
struct TTermCase {
    const char* Name;
    int Width;
    int Height;
    std::string Text;
    bool ProcessControls;
    int Column;
    int Row;
};

class TermDataCases : public ::testing::TestWithParam<TTermCase> {};

TEST_P(TermDataCases, CursorEndsWhereExpected) {
    const TTermCase& c = GetParam();
    TTermData term(c.Width, c.Height);
    QRect dirty;
    for (char ch : c.Text) term.PutChar(static_cast<uint8_t>(ch), 0, dirty, c.ProcessControls);
    EXPECT_EQ(term.Column(), c.Column);
    EXPECT_EQ(term.Row(), c.Row);
    // The cursor has to stay on the grid even when the pane is smaller than one cell.
    EXPECT_LE(term.Column(), term.Cols() - 1);
    EXPECT_LE(term.Row(), term.Rows() - 1);
}

// Filling a row moves the cursor on at once: 80 characters end at the start of row 1 and the 81st
// leaves column 1. In the 4 by 2 pane "abcd" fills row 0, "efgh" fills row 1 and scrolls, "ij"
// follows, and the CR scrolls again, ending at column 0 of row 1. The names become parts of test
// names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Terminal, TermDataCases,
    ::testing::Values(
        TTermCase{"Plain", PaneWidth(80), PaneHeight(5), "ATZ", true, 3, 0},
        TTermCase{"CrBreaksTheLine", PaneWidth(80), PaneHeight(5), "OK\r", true, 0, 1},
        TTermCase{"CrCrIsOneBreak", PaneWidth(80), PaneHeight(5), "OK\r\r", true, 0, 1},
        TTermCase{"CrLfIsOneBreak", PaneWidth(80), PaneHeight(5), "OK\r\nX", true, 1, 1},
        TTermCase{"LfCrIsOneBreak", PaneWidth(80), PaneHeight(5), "OK\n\rX", true, 1, 1},
        TTermCase{"LfAloneNoBreak", PaneWidth(80), PaneHeight(5), "OK\nX", true, 3, 0},
        TTermCase{"TextBetweenCrsBreaksTwice", PaneWidth(80), PaneHeight(5), "A\rB\r", true, 0, 2},
        TTermCase{"ControlsAsGlyphs", PaneWidth(80), PaneHeight(5), "OK\r\n", false, 4, 0},
        TTermCase{"BackspaceIsAGlyph", PaneWidth(80), PaneHeight(5), "AB\bC", true, 4, 0},
        TTermCase{"EightyFirstWraps", PaneWidth(80), PaneHeight(5), std::string(81, 'x'), true, 1, 1},
        TTermCase{"LastRowScrolls", PaneWidth(4), PaneHeight(2), "abcdefghij\r", true, 0, 1},
        TTermCase{"OneByOnePane", 1, 1, "abc\r\rd", true, 0, 0},
        TTermCase{"NegativePane", -10, 0, "abc", false, 0, 0},
        TTermCase{"OneCellPane", PaneWidth(1), PaneHeight(1), "ab\r", true, 0, 0}),
    [](const ::testing::TestParamInfo<TTermCase>& param) { return std::string(param.param.Name); });

TEST(TermData, TinyPaneHasOneCellThatHoldsAGlyph) {
    TTermData term(0, 0);
    EXPECT_EQ(term.Cols(), 1);
    EXPECT_EQ(term.Rows(), 1);
    EXPECT_EQ(term.CellCount(), 1);
    // Even a pane of 0 by 0 pixels gets a bitmap that holds the margin and one full cell.
    EXPECT_TRUE(term.Bitmap().rect().contains(QRect(2, 2, 8, 12)));
}

TEST(TermData, DirtyIsTheCellOrTheWholeBitmapAfterAScroll) {
    TTermData term(PaneWidth(2), PaneHeight(2));
    QRect dirty;
    term.PutChar('a', 0, dirty, true);
    EXPECT_EQ(dirty, QRect(2, 2, 8, 12));
    term.PutChar('b', 0, dirty, true);
    EXPECT_EQ(dirty, QRect(10, 2, 8, 12)) << "wrapping to the next row scrolls nothing";
    // The rectangle is replaced by each call, not added to: a lone LF changes nothing and empties
    // what 'b' had left in it.
    term.PutChar('\n', 0, dirty, true);
    EXPECT_TRUE(dirty.isEmpty());
    term.PutChar('c', 0, dirty, true);
    term.PutChar('d', 0, dirty, true);
    EXPECT_EQ(dirty, term.Bitmap().rect()) << "the last row scrolled";
    // The 'd' has already wrapped and scrolled, so this CR breaks an empty row and scrolls once
    // more.
    term.PutChar('\r', 0, dirty, true);
    EXPECT_EQ(dirty, term.Bitmap().rect()) << "only a CR break swallows the next CR, a wrap does not";
    term.Clear(dirty);
    EXPECT_EQ(dirty, term.Bitmap().rect());
    EXPECT_EQ(term.Column(), 0);
    EXPECT_EQ(term.Row(), 0);
}

TEST(TermData, OutputRepaintsTheUnionOfItsCells) {
    TTermData term(PaneWidth(10), PaneHeight(3));
    EXPECT_TRUE(term.PutText("\n\n", 0, true).isEmpty()) << "nothing changed, nothing to repaint";
    // The cells of 'O' at x = 2 and 'K' at x = 10 join into one rectangle 16 wide. The break moves
    // the cursor to row 1 of 3 and adds no area.
    EXPECT_EQ(term.PutText("OK\r\n", 0, true), QRect(2, 2, 16, 12));
    // Starting on row 1, the first CR reaches the last row and the second one scrolls, which
    // widens the result to the whole bitmap.
    EXPECT_EQ(term.PutText("A\rB\rC", 0, true), term.Bitmap().rect()) << "the screen scrolled";
}

// The final CR pushes "ab" off the top, leaving "cd" on row 0. Comparing whole bitmaps also proves
// that the row uncovered at the bottom is blank.
TEST(TermData, ScrollMovesTextUpByOneRow) {
    TTermData term(PaneWidth(3), PaneHeight(2));
    QRect dirty;
    for (char ch : std::string("ab\rcd\r")) term.PutChar(static_cast<uint8_t>(ch), 0, dirty, true);
    TTermData expected(PaneWidth(3), PaneHeight(2));
    for (char ch : std::string("cd\r")) expected.PutChar(static_cast<uint8_t>(ch), 0, dirty, true);
    EXPECT_EQ(term.Bitmap(), expected.Bitmap());
}

TEST(TermData, MicroTermShowsTheScreen) {
    TTermData term(PaneWidth(20), PaneHeight(4));
    QRect dirty;
    for (char ch : std::string("ATZ\r\nOK\r\n")) term.PutChar(static_cast<uint8_t>(ch), 0, dirty, true);
    // Controls are not processed here, so the CR is drawn as a glyph and the characters after it
    // continue on the same row.
    for (char ch : std::string("ATDT123\r")) term.PutChar(static_cast<uint8_t>(ch), 0, dirty, false);
    term.PutChar('|', 1, dirty, true);
    term.PutChar(0xC4, 1, dirty, true);
    TMicroTerm pane;
    // The frame takes its width on each side, so adding it twice leaves the contents exactly the
    // size of the terminal bitmap.
    pane.resize(PaneWidth(20) + 2 * pane.frameWidth(), PaneHeight(4) + 2 * pane.frameWidth());
    pane.SetTermData(&term);
    EXPECT_TRUE(MatchesImage(pane.grab().toImage(), "microterm"));
}

} // namespace

namespace {

TEST(ModemLamp, DrawsItsKindWhenLit) {
    QWidget row;
    row.resize(40, 8);
    const TModemLampKind kinds[] = {TModemLampKind::mlkRed, TModemLampKind::mlkGreen,
                                    TModemLampKind::mlkBlue};
    // The fourth lamp keeps its initial kind and state, so the picture also covers a lamp nobody
    // has set. The array has three kinds, hence the check on i.
    for (int i = 0; i < 4; ++i) {
        auto* lamp = new TModemLamp(&row);
        lamp->move(i * 10, 0);
        if (i < 3) {
            lamp->SetKind(kinds[i]);
            lamp->SetLit(true);
        }
    }
    EXPECT_TRUE(MatchesImage(row.grab().toImage(), "modemlamps"));
}

} // namespace

// Every printable character leaves ink in its own cell: a glyph that falls outside it (the line
// of "_" below a centred baseline) turns "**EMSI_INQC816" into "**EMSI INQC816".
TEST(TermData, EveryPrintableCharacterIsSeenInItsCell) {
    // Pixel (0, 0) lies in the margin, where no glyph is drawn, so it gives the colour to compare
    // the cell with.
    const QRgb background = TTermData(PaneWidth(2), PaneHeight(2)).Bitmap().pixel(0, 0);
    for (int ch = 0x21; ch < 0x7F; ++ch) {
        // Two by two cells: the one written stays in place, no wrap scrolls it away.
        TTermData term(PaneWidth(2), PaneHeight(2));
        QRect dirty;
        term.PutChar(static_cast<uint8_t>(ch), 0, dirty, true);
        const QImage cell = term.Bitmap().copy(
            QRect(TTermData::Margin, TTermData::Margin, TTermData::CellWidth, TTermData::CellHeight));
        bool ink = false;
        for (int y = 0; y < cell.height() && !ink; ++y)
            for (int x = 0; x < cell.width() && !ink; ++x) ink = cell.pixel(x, y) != background;
        EXPECT_TRUE(ink) << "'" << static_cast<char>(ch) << "'";
    }
}
