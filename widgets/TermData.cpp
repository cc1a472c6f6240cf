/*
 * Keeps a terminal screen as pixels: characters are painted into the bitmap and their codes are
 * not stored. PutChar draws at the cursor and moves it, NewLine goes down a row or scrolls, and
 * the changed rectangle travels back through dirty so that a pane can repaint just that part.
 * PutText joins those rectangles for a whole string.
 */
#include "widgets/TermData.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "widgets/SharedImages.h"

namespace {

QColor TermBackground() {
    return QGuiApplication::palette().color(QPalette::Button);
}

} // namespace

// The cell counts must stay declared before bitmap_, whose size is computed from them; width 100
// gives (100 - 4) / 8 = 12 columns.
TTermData::TTermData(int width, int height)
    : cols_(std::max(1, (width - 2 * Margin) / CellWidth)),
      rows_(std::max(1, (height - 2 * Margin) / CellHeight)),
      bitmap_(std::max(width, cols_ * CellWidth + 2 * Margin),
              std::max(height, rows_ * CellHeight + 2 * Margin), QImage::Format_RGB32) {
    bitmap_.fill(TermBackground());
}

QRect TTermData::TextArea() const {
    return {Margin, Margin, cols_ * CellWidth, rows_ * CellHeight};
}

void TTermData::PutChar(uint8_t ch, int variant, QRect& dirty, bool processControls) {
    dirty = QRect();
    if (processControls && (ch == '\n' || ch == '\r')) {
        if (ch == '\r' && !lineBreak_) {
            column_ = 0;
            NewLine(dirty);
            lineBreak_ = true;
        }
        return;
    }
    lineBreak_ = false;
    dirty = QRect(column_ * CellWidth + Margin, row_ * CellHeight + Margin, CellWidth, CellHeight);
    {
        // The inner block ends this painter before NewLine opens another on the same bitmap.
        QPainter painter(&bitmap_);
        painter.fillRect(dirty, TermBackground());
        painter.drawImage(dirty.topLeft(), TerminalGlyphs(variant, ch >= 128),
                          QRect((ch & 127) * CellWidth, 0, CellWidth, CellHeight));
    }
    if (++column_ >= cols_) {
        column_ = 0;
        QRect scrolled;
        NewLine(scrolled);
        if (!scrolled.isEmpty()) dirty = scrolled;
    }
}

void TTermData::NewLine(QRect& dirty) {
    if (row_ < rows_ - 1) {
        ++row_;
        return;
    }
    const QRect area = TextArea();
    // Source and target overlap, so the rows that stay are copied out first.
    const QImage moved = bitmap_.copy(area.adjusted(0, CellHeight, 0, 0));
    QPainter painter(&bitmap_);
    painter.drawImage(area.topLeft(), moved);
    // bottom() is inclusive, hence the + 1: two rows fill 2..25 and the cleared one starts at 14.
    painter.fillRect(QRect(0, area.bottom() + 1 - CellHeight, bitmap_.width(), CellHeight), TermBackground());
    dirty = bitmap_.rect();
}

QRect TTermData::PutText(std::string_view text, int variant, bool processControls) {
    QRect changed;
    for (char ch : text) {
        QRect dirty;
        PutChar(static_cast<uint8_t>(ch), variant, dirty, processControls);
        changed |= dirty;
    }
    return changed;
}

void TTermData::Clear(QRect& dirty) {
    bitmap_.fill(TermBackground());
    column_ = 0;
    row_ = 0;
    dirty = bitmap_.rect();
}
