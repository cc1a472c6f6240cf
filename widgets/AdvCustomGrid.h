#pragma once
// The grid engine every table of the program stands on: a QTableView whose model is the grid
// itself. Cells are addressed by column and row from 0, the fixed ones included; the fixed rows
// and columns are the view's headers, so they stay in place while the other cells scroll. The
// engine adds to the view the program's options, a font for the fixed cells, the wheel that
// scrolls without moving the current cell, and the drawing rules of its cells.

#include <QFont>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <string>

#include "widgets/GridOptions.h"

class QPainter;
class TAdvCustomGrid;
class TAdvGridModel;

inline constexpr char GridIndexOutOfRange[] = "Grid InvalidOp (SIndexOutOfRange)";
inline constexpr char GridTooLarge[] = "Grid InvalidOp (SGridTooLarge)";
inline constexpr char GridFixedColTooBig[] = "Grid InvalidOp (SFixedColTooBig)";
inline constexpr char GridFixedRowTooBig[] = "Grid InvalidOp (SFixedRowTooBig)";
// An extent array (a count of columns or rows) must stay below this.
constexpr int32_t GridExtentLimit = 134217726;

// The in-place cell editor: a borderless line edit over the current cell. Enter commits and
// closes it, Escape closes it unchanged (the view's delegate sees those keys first).
class TxInplaceEdit : public QLineEdit {
public:
    explicit TxInplaceEdit(QWidget* parent);
};

using TxOnGetFont = std::function<void(TAdvCustomGrid* sender, int col, int row, QFont& font)>;

class TAdvCustomGrid : public QTableView {
public:
    explicit TAdvCustomGrid(QWidget* parent = nullptr);
    ~TAdvCustomGrid() override;

    int32_t ColCount() const { return colCount_; }
    int32_t RowCount() const { return rowCount_; }
    int32_t FixedCols() const { return fixedCols_; }
    int32_t FixedRows() const { return fixedRows_; }
    void SetColCount(int32_t count);
    void SetRowCount(int32_t count);
    void SetFixedCols(int32_t count);
    void SetFixedRows(int32_t count);

    // The current cell.
    int32_t Col() const;
    int32_t Row() const;
    void SetCol(int32_t col);
    void SetRow(int32_t row);
    // The first scrolling row shown.
    int32_t TopRow() const;

    TxGridOptions Options() const { return options_; }
    void SetOptions(TxGridOptions options);
    bool HasOption(TxGridOption option) const { return HasGridOption(options_, option); }

    const QFont& FixedFont() const { return fixedFont_; }
    void SetFixedFont(const QFont& font);
    TxOnGetFont OnGetFont;
    QFont GetCellFont(int col, int row) const;

    int32_t DefaultColWidth() const { return defaultColWidth_; }
    int32_t DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultColWidth(int32_t width);
    void SetDefaultRowHeight(int32_t height);
    int ColWidth(int32_t col) const;
    void SetColWidth(int32_t col, int width);
    int RowHeight(int32_t row) const;

    bool DefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool on);
    bool Ctl3D = true;

    // The popup menu whose items the Options follow (nil for none).
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu);

    bool EditorMode() const;
    void SetEditorMode(bool on);
    // The in-place editor while it is shown.
    TxInplaceEdit* InplaceEditor() const { return editor_; }

    // Called by the model and the cell delegate; the names of the engine's overridable steps.
    virtual bool CanEditModify() { return true; }
    virtual std::string GetEditText(int col, int row);
    virtual std::string GetEditMask(int col, int row);
    virtual void SetEditText(int col, int row, const std::string& value);
    virtual int GetEditLimit() { return 0; }
    virtual void ColumnMoved(int from, int to);
    virtual void RowMoved(int from, int to);
    virtual void TopLeftChanged() {}
    virtual TxInplaceEdit* CreateEditor(QWidget* parent);
    virtual bool CanEditShow();
    virtual void DrawCell(int col, int row, const QRect& rect, TxGridDrawState state, QPainter& painter) = 0;
    virtual bool SelectCell(int col, int row);
    // The text a cell shows (a fixed one in its header); empty in the engine.
    virtual std::string ShownText(int col, int row) const;

    // Draws one cell by the grid's rules; the delegate of the data cells calls it.
    void PaintCell(QPainter& painter, const QRect& rect, int col, int row);
    // Loads the editor from the grid: font, mask, text and length limit.
    void RefreshEditor();

protected:
    // A cell or the headers changed: redraw what shows them.
    void CellChanged(int col, int row);
    void RedrawAll();

    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TAdvGridModel;
    friend class TAdvGridDelegate;

    void ApplyOptionsToView();
    void ApplyPopupEnabling();
    void ResetModel();
    void SetEditorWidget(TxInplaceEdit* editor) { editor_ = editor; }
    void ApplyScrollCode(int code, int count);

    TAdvGridModel* model_;
    int32_t colCount_ = 5;
    int32_t rowCount_ = 5;
    int32_t fixedCols_ = 1;
    int32_t fixedRows_ = 1;
    TxGridOptions options_ = DefaultGridOptions;
    QFont fixedFont_;
    int32_t defaultColWidth_ = 64;
    int32_t defaultRowHeight_ = 24;
    int fixedColsWidth_ = 64;
    // A refused move is being undone.
    bool restoringCell_ = false;
    bool defaultDrawing_ = true;
    QPointer<QMenu> popupMenu_;
    QPointer<TxInplaceEdit> editor_;
};

using TxSelectCellEvent = std::function<void(TAdvCustomGrid* sender, int col, int row, bool& canSelect)>;
using TxDrawCellEvent = std::function<void(TAdvCustomGrid* sender, int col, int row, const QRect& rect,
                                           TxGridDrawState state, QPainter& painter)>;
using TxGetEditEvent = std::function<void(TAdvCustomGrid* sender, int col, int row, std::string& value)>;
using TxSetEditEvent =
    std::function<void(TAdvCustomGrid* sender, int col, int row, const std::string& value)>;
using TxMovedEvent = std::function<void(TAdvCustomGrid* sender, int from, int to)>;
using TxNotifyEvent = std::function<void(TAdvCustomGrid* sender)>;

// The engine with its events: the edit, move and scroll steps fire the events of their names.
class TAdvDrawGrid : public TAdvCustomGrid {
public:
    using TAdvCustomGrid::TAdvCustomGrid;

    TxSelectCellEvent OnSelectCell;
    TxDrawCellEvent OnDrawCell;
    TxGetEditEvent OnGetEditMask;
    TxGetEditEvent OnGetEditText;
    TxSetEditEvent OnSetEditText;
    TxMovedEvent OnColumnMoved;
    TxMovedEvent OnRowMoved;
    TxNotifyEvent OnTopLeftChanged;

    std::string GetEditMask(int col, int row) override;
    std::string GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const std::string& value) override;
    void ColumnMoved(int from, int to) override;
    void RowMoved(int from, int to) override;
    void TopLeftChanged() override;
    void DrawCell(int col, int row, const QRect& rect, TxGridDrawState state, QPainter& painter) override;
    bool SelectCell(int col, int row) override;
};
