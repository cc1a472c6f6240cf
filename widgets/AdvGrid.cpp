/*
 * Stores the grid's texts and objects in a cell store and shows any single row or column of it as
 * a string list. The list views hold no text of their own: their reads and writes go through the
 * grid's cell methods with a translated column and row. A write ends in CellWritten, which either
 * redraws the cell or, inside BeginUpdate and EndUpdate, leaves one redraw for the last EndUpdate.
 * Typed text comes in through SetEditText and takes the same path, with a counter that keeps the
 * editor from being reloaded by its own change.
 */
#include "widgets/AdvGrid.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include "core/text/GlobalFail.h"

// The sign of index_ picks the direction: index 3 is row 2, whose item 4 is the cell at column 4,
// row 2, while index -3 is column 2, whose item 4 is at row 4.
int32_t TxStringGridStrings::Count() const {
    return index_ > 0 ? grid_.ColCount() : grid_.RowCount();
}

std::string TxStringGridStrings::Get(int32_t i) const {
    return grid_.GetCellText(ColOf(i), RowOf(i));
}

void TxStringGridStrings::Put(int32_t i, std::string_view text) {
    grid_.SetCellText(ColOf(i), RowOf(i), std::string(text));
}

TObject* TxStringGridStrings::GetObject(int32_t i) const {
    return grid_.CellObject(ColOf(i), RowOf(i));
}

void TxStringGridStrings::PutObject(int32_t i, TObject* object) {
    grid_.SetCellObject(ColOf(i), RowOf(i), object);
}

// Fixed cells count as items too, so an empty header cell is filled before the data cells after
// it.
int32_t TxStringGridStrings::Add(std::string_view text) {
    for (int32_t i = 0; i < Count(); ++i) {
        if (Get(i).empty()) {
            Put(i, text);
            return i;
        }
    }
    return -1;
}

// Only the texts are emptied; the objects of the cells stay.
void TxStringGridStrings::Clear() {
    BeginUpdate();
    for (int32_t i = 0; i < Count(); ++i) Put(i, "");
    EndUpdate();
}

// Items beyond the shorter count keep their old text and object.
void TxStringGridStrings::Assign(const TxStringGridStrings& other) {
    BeginUpdate();
    const int32_t count = std::min(Count(), other.Count());
    for (int32_t i = 0; i < count; ++i) {
        Put(i, other.Get(i));
        PutObject(i, other.GetObject(i));
    }
    EndUpdate();
}

void TxStringGridStrings::Insert(int32_t, std::string_view) {
    GlobalFail("%s", GridStringsInsertError);
}

void TxStringGridStrings::Delete(int32_t) {
    GlobalFail("%s", GridStringsDeleteError);
}

void TxStringGridStrings::BeginUpdate() {
    grid_.BeginUpdate();
}

void TxStringGridStrings::EndUpdate() {
    grid_.EndUpdate();
}

TAdvGrid::TAdvGrid(QWidget* parent) : TAdvDrawGrid(parent) {}

TAdvGrid::~TAdvGrid() = default;

std::string TAdvGrid::GetCellText(int col, int row) const {
    return cells_.Text(col, row);
}

void TAdvGrid::SetCellText(int col, int row, const std::string& text) {
    cells_.SetText(col, row, text);
    Cols(col);
    Rows(row);
    CellWritten(col, row);
}

TObject* TAdvGrid::CellObject(int col, int row) const {
    return cells_.Object(col, row);
}

void TAdvGrid::SetCellObject(int col, int row, TObject* object) {
    cells_.SetObject(col, row, object);
    Cols(col);
    Rows(row);
    CellWritten(col, row);
}

// The setter holds a plain pointer to the grid and must not be called after the grid is gone.
TGridCellSetter TAdvGrid::CellSetter() {
    return [this](int col, int row, const std::string& text) { SetCellText(col, row, text); };
}

// The view is made at the first request and owned by its slot. The shift by one keeps row 0 (index
// 1) apart from column 0 (index -1).
TxStringGridStrings& TAdvGrid::Rows(int32_t row) {
    std::unique_ptr<TxStringGridStrings>& view = rowViews_.Slot(row);
    if (!view) view = std::make_unique<TxStringGridStrings>(*this, row + 1);
    return *view;
}

TxStringGridStrings& TAdvGrid::Cols(int32_t col) {
    std::unique_ptr<TxStringGridStrings>& view = colViews_.Slot(col);
    if (!view) view = std::make_unique<TxStringGridStrings>(*this, -(col + 1));
    return *view;
}

void TAdvGrid::CellWritten(int col, int row) {
    if (updating_)
        needsRepaint_ = true;
    else
        CellChanged(col, row);
    // An open editor on this cell would go on showing the old text. The reload is skipped while
    // SetEditText is writing, since the text then came from the edit itself.
    if (col == Col() && row == Row() && editorUpdate_ == 0 && EditorMode()) RefreshEditor();
}

void TAdvGrid::BeginUpdate() {
    ++updateDepth_;
    updating_ = true;
}

void TAdvGrid::EndUpdate() {
    // Nested updates redraw only at the outermost end: after two BeginUpdate calls the first
    // EndUpdate lowers the depth to 1 and returns. An EndUpdate without a matching begin does
    // nothing.
    if (updateDepth_ == 0 || --updateDepth_ > 0) return;
    updating_ = false;
    if (needsRepaint_) {
        needsRepaint_ = false;
        RedrawAll();
    }
}

std::string TAdvGrid::GetEditText(int col, int row) {
    std::string value = GetCellText(col, row);
    if (OnGetEditText) OnGetEditText(this, col, row, value);
    return value;
}

// The event fires even when the text is unchanged. The counter is already lowered by then, so a
// handler that rewrites the current cell does get the editor reloaded.
void TAdvGrid::SetEditText(int col, int row, const std::string& value) {
    ++editorUpdate_;
    if (value != GetCellText(col, row)) SetCellText(col, row, value);
    --editorUpdate_;
    if (OnSetEditText) OnSetEditText(this, col, row, value);
}

void TAdvGrid::ColumnMoved(int from, int to) {
    cells_.MoveColumn(from, to);
    RedrawAll();
    TAdvDrawGrid::ColumnMoved(from, to);
}

// The numbers in column 0 travel with their rows, so they are written anew after the move and its
// event.
void TAdvGrid::RowMoved(int from, int to) {
    cells_.MoveRow(from, to);
    RedrawAll();
    TAdvDrawGrid::RowMoved(from, to);
    RenumberIfDigital();
}

std::string TAdvGrid::ShownText(int col, int row) const {
    std::string text = GetCellText(col, row);
    // The stars are counted in UTF-16 units, not UTF-8 bytes, so a two-byte "é" gives one star.
    // The stored text is untouched, and GetCellText still returns it.
    if (col == PasswordCol && row >= TAdvCustomGrid::FixedRows() && !text.empty())
        return std::string(size_t(QString::fromStdString(text).size()), '*');
    return text;
}

void TAdvGrid::DrawCell(int col, int row, const QRect& rect, TxGridDrawState state, QPainter& painter) {
    if (DefaultDrawing()) {
        painter.save();
        painter.setFont(GetCellFont(col, row));
        painter.setClipRect(rect);
        painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         QString::fromStdString(ShownText(col, row)));
        // The font and the clipping are undone before the inherited step runs with the same
        // painter.
        painter.restore();
    }
    TAdvDrawGrid::DrawCell(col, row, rect, state, painter);
}

// Puts blanks in front until the text, measured in the fixed font, reaches the column width less
// RightMargin. With width 64 and margin 10 the goal is 54: a text of 20 with blanks of 4 gets nine
// of them and ends at 56. The blanks become part of the stored text, so a later change of width
// does not realign it.
std::string TAdvGrid::AlignRight(std::string_view text, int col) const {
    const QFontMetrics metrics(FixedFont());
    std::string aligned(text);
    // A font without a blank width would never fill the column.
    if (metrics.horizontalAdvance(QLatin1Char(' ')) <= 0) return aligned;
    const int room = ColWidth(col) - RightMargin;
    while (metrics.horizontalAdvance(QString::fromStdString(aligned)) < room) aligned.insert(0, 1, ' ');
    return aligned;
}

void TAdvGrid::SetColTitles(std::span<const std::string> titles) {
    for (size_t i = 0; i < titles.size(); ++i) {
        const int col = int(i);
        const std::string& title = titles[i];
        if (!title.empty() && title[0] == '~')
            SetCellText(col, 0, AlignRight(std::string_view(title).substr(1), col));
        else
            SetCellText(col, 0, title);
    }
}

void TAdvGrid::RenumberRows() {
    BeginUpdate();
    // The number is the row index itself: with one fixed row the first data row shows 1, with two
    // it shows 2.
    for (int r = TAdvCustomGrid::FixedRows(); r < TAdvCustomGrid::RowCount(); ++r)
        SetCellText(0, r, AlignRight(std::to_string(r), 0));
    EndUpdate();
}

void TAdvGrid::RenumberIfDigital() {
    if (HasOption(TxGridOption::goDigitalRows)) RenumberRows();
}

void TAdvGrid::showEvent(QShowEvent* event) {
    TAdvDrawGrid::showEvent(event);
    // An existing menu marks the set-up as done, so later shows keep the row height and the menu.
    if (ownPopup_) return;
    const int blank = std::max(QFontMetrics(font()).height(), QFontMetrics(FixedFont()).height());
    SetDefaultRowHeight(blank + 2);
    BuildPopupMenu();
}

void TAdvGrid::keyPressEvent(QKeyEvent* event) {
    if (HandleRowKey(event)) return;
    TAdvDrawGrid::keyPressEvent(event);
}
