/*
 * Presents a QTableView as a grid whose cell numbers include the fixed columns and rows. The model
 * holds only the scrolling cells and the headers show the fixed ones, so each crossing into Qt
 * subtracts fixedCols_ or fixedRows_ and each way back adds them. The size setters keep at least
 * one scrolling column and row. CanEditShow decides whether an editor may open, PaintCell prepares
 * a cell for DrawCell, and TAdvDrawGrid passes the virtual hooks on to optional handlers.
 */
#include "widgets/AdvCustomGrid.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include "core/text/GlobalFail.h"
#include "core/ui/ScrollBars.h"
#include "widgets/AdvGridModel.h"

namespace {

// Does not return, so the checks that call it need no exit of their own.
[[noreturn]] void GridFail(const char* text) {
    GlobalFail("%s", text);
}

// Runs before the count is raised to 1, so a negative count passes here and ends up as 1.
void CheckExtent(int32_t count) {
    if (count >= GridExtentLimit) GridFail(GridTooLarge);
}

} // namespace

TxInplaceEdit::TxInplaceEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName("InplaceEdit");
    setFrame(false);
    setTextMargins(2, 2, 2, 0);
}

TAdvCustomGrid::TAdvCustomGrid(QWidget* parent) : QTableView(parent), model_(new TAdvGridModel(*this)) {
    setModel(model_);
    setItemDelegate(new TAdvGridDelegate(*this));
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerItem);
    setFocusPolicy(Qt::StrongFocus);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
    // Lets columns and rows shrink to one pixel; otherwise the style's larger minimum would apply.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(fixedColsWidth_);
    horizontalHeader()->setFixedHeight(defaultRowHeight_);
    fixedFont_ = font();
    // The view moves only the shown sections; the engine moves the cells instead and puts the
    // sections back.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        // Moving the section back would emit sectionMoved again and call this handler without end.
        // A drag from 0 to 2 is undone by moving 2 to 0, and with one fixed column ColumnMoved
        // gets 1 and 3.
        const QSignalBlocker blocker(horizontalHeader());
        horizontalHeader()->moveSection(to, from);
        ColumnMoved(from + fixedCols_, to + fixedCols_);
    });
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        const QSignalBlocker blocker(verticalHeader());
        verticalHeader()->moveSection(to, from);
        RowMoved(from + fixedRows_, to + fixedRows_);
    });
    ApplyOptionsToView();
    resize(colCount_ * (defaultColWidth_ + 1), rowCount_ * (defaultRowHeight_ + 1));
    setCurrentIndex(model_->index(0, 0));
}

TAdvCustomGrid::~TAdvCustomGrid() = default;

// For changes that insert and remove signals cannot express, such as a new number of fixed
// columns. A model reset drops the current index, so the position is read first and then put back,
// clamped to the scrolling cells.
void TAdvCustomGrid::ResetModel() {
    const int32_t col = Col();
    const int32_t row = Row();
    model_->beginResetModel();
    model_->endResetModel();
    horizontalHeader()->setVisible(fixedRows_ > 0);
    verticalHeader()->setVisible(fixedCols_ > 0);
    if (colCount_ > fixedCols_ && rowCount_ > fixedRows_)
        setCurrentIndex(model_->index(std::clamp(row, fixedRows_, rowCount_ - 1) - fixedRows_,
                                      std::clamp(col, fixedCols_, colCount_ - 1) - fixedCols_));
}

void TAdvCustomGrid::SetColCount(int32_t count) {
    CheckExtent(count);
    count = std::max(count, 1);
    if (count == colCount_) return;
    // No scrolling column would be left, so the fixed ones give way: with 2 fixed columns a count
    // of 2 leaves 1 fixed and 1 scrolling. Both numbers change, hence the full reset.
    if (count <= fixedCols_) {
        fixedCols_ = count - 1;
        colCount_ = count;
        ResetModel();
        return;
    }
    // Model columns, without the fixed ones. With 1 fixed column, going from 5 to 8 gives first 4
    // and last 6, and columns 4 to 6 are inserted. Going from 5 to 3 gives last 1, and columns 2
    // to 3 are removed.
    const int first = colCount_ - fixedCols_;
    const int last = count - fixedCols_ - 1;
    if (count > colCount_) {
        model_->beginInsertColumns(QModelIndex(), first, last);
        // The count changes between the begin and end calls, as Qt requires: views may ask for the
        // old size before and the new size after.
        colCount_ = count;
        model_->endInsertColumns();
    } else {
        model_->beginRemoveColumns(QModelIndex(), last + 1, first - 1);
        colCount_ = count;
        model_->endRemoveColumns();
    }
}

void TAdvCustomGrid::SetRowCount(int32_t count) {
    CheckExtent(count);
    count = std::max(count, 1);
    if (count == rowCount_) return;
    // As for columns, the fixed rows shrink so that one scrolling row remains.
    if (count <= fixedRows_) {
        fixedRows_ = count - 1;
        rowCount_ = count;
        ResetModel();
        return;
    }
    const int first = rowCount_ - fixedRows_;
    const int last = count - fixedRows_ - 1;
    if (count > rowCount_) {
        model_->beginInsertRows(QModelIndex(), first, last);
        rowCount_ = count;
        model_->endInsertRows();
        // Gives the grid a current cell if it had none, so that keys have a place to start from.
        if (!currentIndex().isValid()) setCurrentIndex(model_->index(0, 0));
    } else {
        model_->beginRemoveRows(QModelIndex(), last + 1, first - 1);
        rowCount_ = count;
        model_->endRemoveRows();
    }
}

void TAdvCustomGrid::SetFixedCols(int32_t count) {
    if (count < 0) GridFail(GridIndexOutOfRange);
    // Keeps fixedCols_ below colCount_; the index arithmetic elsewhere relies on at least one
    // scrolling column.
    if (count >= colCount_) GridFail(GridFixedColTooBig);
    fixedCols_ = count;
    ResetModel();
}

void TAdvCustomGrid::SetFixedRows(int32_t count) {
    if (count < 0) GridFail(GridIndexOutOfRange);
    if (count >= rowCount_) GridFail(GridFixedRowTooBig);
    fixedRows_ = count;
    ResetModel();
}

// Without a current cell this is the first scrolling column, so SetRow can still form a valid
// index from it.
int32_t TAdvCustomGrid::Col() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.column() + fixedCols_ : fixedCols_;
}

int32_t TAdvCustomGrid::Row() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() + fixedRows_ : fixedRows_;
}

void TAdvCustomGrid::SetCol(int32_t col) {
    // Fixed cells cannot become current, since the model has no index for them.
    if (col < fixedCols_ || col >= colCount_) GridFail(GridIndexOutOfRange);
    setCurrentIndex(model_->index(Row() - fixedRows_, col - fixedCols_));
}

void TAdvCustomGrid::SetRow(int32_t row) {
    if (row < fixedRows_ || row >= rowCount_) GridFail(GridIndexOutOfRange);
    setCurrentIndex(model_->index(row - fixedRows_, Col() - fixedCols_));
}

int32_t TAdvCustomGrid::TopRow() const {
    // rowAt gives -1 when no row lies at the top edge; the first scrolling row is reported then.
    const int shown = rowAt(0);
    return (shown < 0 ? 0 : shown) + fixedRows_;
}

void TAdvCustomGrid::SetOptions(TxGridOptions options) {
    // Row selection rules out a permanently shown editor, so that bit is dropped before the
    // options are stored.
    if (HasGridOption(options, TxGridOption::goRowSelect))
        options &= ~GridOptionBit(TxGridOption::goAlwaysShowEditor);
    options_ = options;
    ApplyOptionsToView();
    // An open editor is closed only when neither option wants one. Opening still passes through
    // CanEditShow, so without goEditing nothing appears.
    if (HasOption(TxGridOption::goAlwaysShowEditor) && !EditorMode())
        SetEditorMode(true);
    else if (!HasOption(TxGridOption::goAlwaysShowEditor) && !HasOption(TxGridOption::goEditing) &&
             EditorMode())
        SetEditorMode(false);
    // Also when nothing changed: the popup menu may have been built since.
    ApplyPopupEnabling();
    RedrawAll();
}

void TAdvCustomGrid::ApplyOptionsToView() {
    // QTableView has one switch for both line directions, so either option turns it on.
    setShowGrid(HasOption(TxGridOption::goVertLine) || HasOption(TxGridOption::goHorzLine));
    setSelectionBehavior(HasOption(TxGridOption::goRowSelect) ? SelectRows : SelectItems);
    setSelectionMode(HasOption(TxGridOption::goRangeSelect) ? ContiguousSelection : SingleSelection);
    setTabKeyNavigation(HasOption(TxGridOption::goTabs));
    setEditTriggers(HasOption(TxGridOption::goEditing) ? (EditKeyPressed | AnyKeyPressed | DoubleClicked)
                                                       : NoEditTriggers);
    horizontalHeader()->setSectionResizeMode(HasOption(TxGridOption::goColSizing) ? QHeaderView::Interactive
                                                                                  : QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(HasOption(TxGridOption::goRowSizing) ? QHeaderView::Interactive
                                                                                : QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(HasOption(TxGridOption::goColMoving));
    verticalHeader()->setSectionsMovable(HasOption(TxGridOption::goRowMoving));
}

void TAdvCustomGrid::ApplyPopupEnabling() {
    if (!popupMenu_) return;
    const QList<QAction*> items = popupMenu_->actions();
    const bool editing = HasOption(TxGridOption::goEditing);
    const bool rowCommands = editing && !HasOption(TxGridOption::goFixedNumCols);
    // Entries are known by position, so the order of the menu matters: 0 and 9 need goEditing, 2
    // to 6 also need goFixedNumCols to be off, and 1, 7 and 8 are left alone. A shorter menu is
    // fine.
    for (int i = 0; i < items.size() && i < 10; ++i) {
        if (i == 0 || i == 9)
            items[i]->setEnabled(editing);
        else if (i >= 2 && i <= 6)
            items[i]->setEnabled(rowCommands);
    }
}

void TAdvCustomGrid::SetPopupMenu(QMenu* menu) {
    // Does not enable or disable the entries; SetOptions does that.
    popupMenu_ = menu;
}

void TAdvCustomGrid::SetFixedFont(const QFont& font) {
    fixedFont_ = font;
    horizontalHeader()->setFont(font);
    verticalHeader()->setFont(font);
    RedrawAll();
}

QFont TAdvCustomGrid::GetCellFont(int col, int row) const {
    // A handler starts from the grid's own font even for a fixed cell; fixedFont_ is used only
    // when there is no handler.
    if (OnGetFont) {
        QFont chosen = font();
        OnGetFont(const_cast<TAdvCustomGrid*>(this), col, row, chosen);
        return chosen;
    }
    return col < fixedCols_ || row < fixedRows_ ? fixedFont_ : font();
}

void TAdvCustomGrid::SetDefaultColWidth(int32_t width) {
    defaultColWidth_ = width;
    horizontalHeader()->setDefaultSectionSize(width);
}

void TAdvCustomGrid::SetDefaultRowHeight(int32_t height) {
    defaultRowHeight_ = height;
    verticalHeader()->setDefaultSectionSize(height);
    // The column header stands for the fixed rows, so its height follows the row height.
    horizontalHeader()->setFixedHeight(height);
}

int TAdvCustomGrid::ColWidth(int32_t col) const {
    if (col < 0 || col >= colCount_) GridFail(GridIndexOutOfRange);
    // The fixed columns share one header width equally, rounded down: 100 pixels over 3 columns
    // give 33 each. With no fixed columns this branch is not reached, so there is no division by
    // zero.
    if (col < fixedCols_) return fixedColsWidth_ / fixedCols_;
    return horizontalHeader()->sectionSize(col - fixedCols_);
}

void TAdvCustomGrid::SetColWidth(int32_t col, int width) {
    if (col < 0 || col >= colCount_) GridFail(GridIndexOutOfRange);
    if (col < fixedCols_) {
        // Sets the width of all fixed columns at once: 40 with 2 of them makes the header 80 wide.
        fixedColsWidth_ = width * fixedCols_;
        verticalHeader()->setFixedWidth(fixedColsWidth_);
    } else {
        horizontalHeader()->resizeSection(col - fixedCols_, width);
    }
}

int TAdvCustomGrid::RowHeight(int32_t row) const {
    if (row < 0 || row >= rowCount_) GridFail(GridIndexOutOfRange);
    // Fixed rows share the height of the column header in the same way.
    if (row < fixedRows_) return horizontalHeader()->height() / fixedRows_;
    return verticalHeader()->sectionSize(row - fixedRows_);
}

void TAdvCustomGrid::SetDefaultDrawing(bool on) {
    defaultDrawing_ = on;
    RedrawAll();
}

bool TAdvCustomGrid::EditorMode() const {
    return state() == EditingState && editor_;
}

void TAdvCustomGrid::SetEditorMode(bool on) {
    if (on) {
        // May be refused by CanEditShow, so editor_ is tested again before the cursor is put at
        // the end of the text.
        if (!EditorMode()) edit(currentIndex(), EditKeyPressed, nullptr);
        if (editor_) editor_->end(false);
    } else if (editor_) {
        // The text is committed while the editor is still open; closing first would lose it.
        commitData(editor_);
        closeEditor(editor_, QAbstractItemDelegate::NoHint);
    }
}

// The edit hooks do nothing here. A derived grid supplies the text and the mask and stores what
// was typed.
std::string TAdvCustomGrid::GetEditText(int, int) {
    return {};
}

std::string TAdvCustomGrid::GetEditMask(int, int) {
    return {};
}

void TAdvCustomGrid::SetEditText(int, int, const std::string&) {}

void TAdvCustomGrid::ColumnMoved(int, int) {}

void TAdvCustomGrid::RowMoved(int, int) {}

TxInplaceEdit* TAdvCustomGrid::CreateEditor(QWidget* parent) {
    return new TxInplaceEdit(parent);
}

bool TAdvCustomGrid::CanEditShow() {
    return HasOption(TxGridOption::goEditing) && !HasOption(TxGridOption::goRowSelect) && CanEditModify();
}

bool TAdvCustomGrid::SelectCell(int, int) {
    return true;
}

std::string TAdvCustomGrid::ShownText(int, int) const {
    return {};
}

void TAdvCustomGrid::RefreshEditor() {
    if (!editor_) return;
    editor_->setFont(GetCellFont(Col(), Row()));
    // The mask goes in before the text, because QLineEdit fits new text into the mask in force.
    editor_->setInputMask(QString::fromStdString(GetEditMask(Col(), Row())));
    editor_->setText(QString::fromStdString(GetEditText(Col(), Row())));
    const int limit = GetEditLimit();
    // A limit of zero or less means none; 32767 is the default of QLineEdit.
    editor_->setMaxLength(limit > 0 ? limit : 32767);
}

void TAdvCustomGrid::PaintCell(QPainter& painter, const QRect& rect, int col, int row) {
    TxGridDrawState state;
    state.Focused = hasFocus() && col == Col() && row == Row();
    state.Selected = selectionModel()->isSelected(model_->index(row - fixedRows_, col - fixedCols_));
    // The editor covers the cell.
    if (state.Focused && HasOption(TxGridOption::goEditing) && EditorMode()) return;
    if (defaultDrawing_) {
        painter.setFont(font());
        // A selected cell without the focus is highlighted if goSelectedInactive is set. The
        // focused one keeps the plain background unless goDrawFocusSelected or goRowSelect is set.
        const bool highlighted =
            state.Selected &&
            ((!state.Focused && HasOption(TxGridOption::goSelectedInactive)) ||
             HasOption(TxGridOption::goDrawFocusSelected) || HasOption(TxGridOption::goRowSelect));
        painter.fillRect(rect, highlighted ? palette().highlight() : palette().base());
        painter.setPen(highlighted ? palette().highlightedText().color() : palette().text().color());
    }
    // Comes after the background and before the focus frame, so the frame stays on top. With
    // default drawing off, the hook gets an unprepared cell.
    DrawCell(col, row, rect, state, painter);
    const bool editorAlwaysShown =
        HasOption(TxGridOption::goEditing) && HasOption(TxGridOption::goAlwaysShowEditor);
    if (defaultDrawing_ && state.Focused && !editorAlwaysShown && !HasOption(TxGridOption::goRowSelect)) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect;
        focus.backgroundColor = palette().base().color();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void TAdvCustomGrid::CellChanged(int col, int row) {
    // A fixed cell is repainted through its header and a scrolling one through the model. A cell
    // in the corner, fixed both ways, matches no branch and is ignored.
    if (row < fixedRows_ && col >= fixedCols_) {
        model_->headerDataChanged(Qt::Horizontal, col - fixedCols_, col - fixedCols_);
    } else if (col < fixedCols_ && row >= fixedRows_) {
        model_->headerDataChanged(Qt::Vertical, row - fixedRows_, row - fixedRows_);
    } else if (col >= fixedCols_ && row >= fixedRows_) {
        const QModelIndex index = model_->index(row - fixedRows_, col - fixedCols_);
        model_->dataChanged(index, index);
    }
}

void TAdvCustomGrid::RedrawAll() {
    viewport()->update();
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

void TAdvCustomGrid::ApplyScrollCode(int code, int count) {
    QScrollBar* bar = verticalScrollBar();
    // A code other than the three named scrolls a page down.
    const QAbstractSlider::SliderAction action = code == SbLineUp     ? QAbstractSlider::SliderSingleStepSub
                                                 : code == SbLineDown ? QAbstractSlider::SliderSingleStepAdd
                                                 : code == SbPageUp   ? QAbstractSlider::SliderPageStepSub
                                                                      : QAbstractSlider::SliderPageStepAdd;
    for (int i = 0; i < count; ++i) bar->triggerAction(action);
}

void TAdvCustomGrid::wheelEvent(QWheelEvent* event) {
    // Scrolls the rows only; the current cell stays where it is.
    int code = SbLineDown;
    int count = 0;
    WheelToScroll(event->angleDelta().y(), code, count);
    ApplyScrollCode(code, count);
    // Accepted even when count is 0, so that a parent widget does not scroll instead.
    event->accept();
}

void TAdvCustomGrid::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // If the cell cannot be edited, the key goes on to QTableView.
    if (enter && event->modifiers() == Qt::NoModifier && !EditorMode() && CanEditShow()) {
        SetEditorMode(true);
        return;
    }
    QTableView::keyPressEvent(event);
}

bool TAdvCustomGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Refuses user and program requests alike when editing is not allowed. The two exempt triggers
    // go on to QTableView, which uses NoEditTriggers to pass plain events to the delegate.
    if (trigger != NoEditTriggers && trigger != CurrentChanged && !CanEditShow()) return false;
    return QTableView::edit(index, trigger, event);
}

void TAdvCustomGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // SelectCell may veto a move, and the current cell then goes back to the previous one. That
    // step calls this method again, so restoringCell_ keeps the hook from being asked about it.
    // Without a valid previous cell there is nowhere to return to, and the hook is not asked.
    if (!restoringCell_ && current.isValid() && previous.isValid() &&
        !SelectCell(current.column() + fixedCols_, current.row() + fixedRows_)) {
        restoringCell_ = true;
        selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
        restoringCell_ = false;
        return;
    }
    QTableView::currentChanged(current, previous);
    // Opens the editor on the new cell, so that it follows the current cell.
    if (HasOption(TxGridOption::goAlwaysShowEditor) && current.isValid() && !EditorMode() && CanEditShow())
        edit(current, EditKeyPressed, nullptr);
}

void TAdvCustomGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Called after the view has scrolled, so that TopRow already gives the new row.
    TopLeftChanged();
}

std::string TAdvDrawGrid::GetEditMask(int col, int row) {
    // The handler receives the base value and may replace it; without a handler the base value
    // stands. GetEditText works the same way.
    std::string value = TAdvCustomGrid::GetEditMask(col, row);
    if (OnGetEditMask) OnGetEditMask(this, col, row, value);
    return value;
}

std::string TAdvDrawGrid::GetEditText(int col, int row) {
    std::string value = TAdvCustomGrid::GetEditText(col, row);
    if (OnGetEditText) OnGetEditText(this, col, row, value);
    return value;
}

void TAdvDrawGrid::SetEditText(int col, int row, const std::string& value) {
    // Without a handler the typed text is dropped, as the grid keeps no cell text here.
    if (OnSetEditText) OnSetEditText(this, col, row, value);
}

void TAdvDrawGrid::ColumnMoved(int from, int to) {
    if (OnColumnMoved) OnColumnMoved(this, from, to);
}

void TAdvDrawGrid::RowMoved(int from, int to) {
    if (OnRowMoved) OnRowMoved(this, from, to);
}

void TAdvDrawGrid::TopLeftChanged() {
    TAdvCustomGrid::TopLeftChanged();
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TAdvDrawGrid::DrawCell(int col, int row, const QRect& rect, TxGridDrawState state, QPainter& painter) {
    // Without a handler the cell shows only what PaintCell draws around this call.
    if (OnDrawCell) OnDrawCell(this, col, row, rect, state, painter);
}

bool TAdvDrawGrid::SelectCell(int col, int row) {
    bool canSelect = TAdvCustomGrid::SelectCell(col, row);
    // A handler that clears canSelect makes currentChanged return to the previous cell.
    if (OnSelectCell) OnSelectCell(this, col, row, canSelect);
    return canSelect;
}
