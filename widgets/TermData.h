#pragma once
// One screen of a line's terminal pane: a bitmap of 8 x 12 character cells with a 2-pixel margin,
// written character by character on the main thread and shown by TMicroTerm.

#include <QImage>
#include <QRect>
#include <cstdint>
#include <string_view>

class TTermData {
public:
    static constexpr int CellWidth = 8;
    static constexpr int CellHeight = 12;
    static constexpr int Margin = 2;

    // A pane too small for one cell (or not laid out yet) still gets one, so that writing always
    // has a cell to go to.
    TTermData(int width, int height);

    int Cols() const { return cols_; }
    int Rows() const { return rows_; }
    // Never changes after construction: a line thread may read it to cut its output to a screen.
    int CellCount() const { return cols_ * rows_; }
    int Column() const { return column_; }
    int Row() const { return row_; }
    const QImage& Bitmap() const { return bitmap_; }

    // variant 0 draws black, 1 blue. With processControls, CR breaks the line (once for a run of
    // CRs) and LF does nothing; otherwise every character is drawn as a glyph. dirty is what
    // changed in the bitmap, empty when nothing did.
    void PutChar(uint8_t ch, int variant, QRect& dirty, bool processControls);
    void Clear(QRect& dirty);
    // A line's output: every character through PutChar; the union of what changed, for the
    // panes showing this screen to repaint (empty when nothing changed).
    QRect PutText(std::string_view text, int variant, bool processControls);

private:
    void NewLine(QRect& dirty);
    QRect TextArea() const;

    int cols_;
    int rows_;
    int column_ = 0;
    int row_ = 0;
    // The last thing done was a line break caused by CR.
    bool lineBreak_ = false;
    QImage bitmap_;
};
