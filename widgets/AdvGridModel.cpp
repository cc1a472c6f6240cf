/*
 * Serves the grid's cells to a Qt table view and lets a delegate paint and edit them. The view
 * counts only the body, so its indexes start at 0 behind the fixed rows and columns, and FixedCols
 * and FixedRows are added before a position reaches the grid. No cell text is kept here; it is
 * read from the grid at each request. An edit runs through createEditor and setEditorData, then
 * setModelData hands the text to setData, which stores it in the grid.
 */
#include "widgets/AdvGridModel.h"

#include <QPainter>

#include <algorithm>

#include "widgets/AdvCustomGrid.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TAdvGridModel::TAdvGridModel(TAdvCustomGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

// A valid parent gives 0 because table cells have no children. Ten grid rows with one fixed make 9
// here; a grid with fewer rows than fixed ones gives 0, not a negative count.
int TAdvGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(0, grid_.RowCount() - grid_.FixedRows());
}

int TAdvGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(0, grid_.ColCount() - grid_.FixedCols());
}

// With one fixed row and column, index (0, 0) is grid cell (1, 1). Shown and edited text are asked
// for separately, so the two may differ for one cell.
QVariant TAdvGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int col = index.column() + grid_.FixedCols();
    const int row = index.row() + grid_.FixedRows();
    switch (role) {
    case Qt::DisplayRole:
        return Q(grid_.ShownText(col, row));
    case Qt::EditRole:
        return Q(grid_.GetEditText(col, row));
    case Qt::FontRole:
        return grid_.GetCellFont(col, row);
    default:
        return {};
    }
}

bool TAdvGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    grid_.SetEditText(index.column() + grid_.FixedCols(), index.row() + grid_.FixedRows(),
                      value.toString().toStdString());
    return true;
}

// The option is read at each call, so switching goEditing on or off needs no change in the model.
Qt::ItemFlags TAdvGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (grid_.HasOption(TxGridOption::goEditing)) flags |= Qt::ItemIsEditable;
    return flags;
}

// With one fixed column, horizontal section 2 reads the cell at column 3, row 0.
QVariant TAdvGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The titles are the first fixed row, the row numbers the first fixed column.
    const int col = orientation == Qt::Horizontal ? section + grid_.FixedCols() : 0;
    const int row = orientation == Qt::Horizontal ? 0 : section + grid_.FixedRows();
    switch (role) {
    case Qt::DisplayRole:
        return Q(grid_.ShownText(col, row));
    case Qt::FontRole:
        return grid_.GetCellFont(col, row);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

TAdvGridDelegate::TAdvGridDelegate(TAdvCustomGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

void TAdvGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The view paints further cells with the same painter, so whatever PaintCell sets on it must
    // be undone.
    painter->save();
    grid_.PaintCell(*painter, option.rect, index.column() + grid_.FixedCols(),
                    index.row() + grid_.FixedRows());
    painter->restore();
}

QWidget* TAdvGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex&) const {
    TxInplaceEdit* editor = grid_.CreateEditor(parent);
    // The grid has to know the editor before setEditorData runs, since that call ignores its
    // arguments and asks the grid to refresh.
    grid_.SetEditorWidget(editor);
    return editor;
}

void TAdvGridDelegate::setEditorData(QWidget*, const QModelIndex&) const {
    grid_.RefreshEditor();
}

void TAdvGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    // An editor of another class writes nothing back. The role must be EditRole, as setData
    // refuses others.
    if (auto* edit = dynamic_cast<TxInplaceEdit*>(editor)) model->setData(index, edit->text(), Qt::EditRole);
}

void TAdvGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
    editor->setGeometry(option.rect);
}
