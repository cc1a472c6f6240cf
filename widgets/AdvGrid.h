#pragma once
// The program's table editor: a text grid on the grid engine that keeps a text and an object per
// cell, offers row commands from a popup menu and from hotkeys, numbers its rows, masks one
// column, binds its data columns to string collections, and exports and imports its contents as a
// grid table file.

#include <QStringList>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/rules/GridRows.h"
#include "core/base/LngTools.h"
#include "core/coll/StringColl.h"
#include "widgets/AdvCustomGrid.h"
#include "widgets/grid/GridCells.h"
#include "widgets/grid/GridTableFile.h"
#include "widgets/grid/SparseList.h"

class TAdvGrid;

inline constexpr char GridStringsInsertError[] = "TxStringGridStrings.Insert";
inline constexpr char GridStringsDeleteError[] = "TxStringGridStrings.Delete";

// A string-list view of one row (index r + 1) or one column (index -(c + 1)) of a grid.
class TxStringGridStrings {
public:
    TxStringGridStrings(TAdvGrid& grid, int32_t index) : grid_(grid), index_(index) {}

    int32_t Count() const;
    std::string Get(int32_t i) const;
    void Put(int32_t i, std::string_view text);
    TObject* GetObject(int32_t i) const;
    void PutObject(int32_t i, TObject* object);
    // The first empty item gets the text; its index, or -1 when none is empty.
    int32_t Add(std::string_view text);
    void Clear();
    // Texts and objects item by item, up to the shorter count, in one update.
    void Assign(const TxStringGridStrings& other);
    // A row or column has the grid's extent: items cannot be inserted or deleted.
    [[noreturn]] void Insert(int32_t i, std::string_view text);
    [[noreturn]] void Delete(int32_t i);
    void BeginUpdate();
    void EndUpdate();

private:
    int32_t ColOf(int32_t i) const { return index_ > 0 ? i : -index_ - 1; }
    int32_t RowOf(int32_t i) const { return index_ > 0 ? index_ - 1 : i; }

    TAdvGrid& grid_;
    int32_t index_;
};

class TAdvGrid : public TAdvDrawGrid, public TGridRows {
public:
    explicit TAdvGrid(QWidget* parent = nullptr);
    ~TAdvGrid() override;

    int32_t RightMargin = 10;
    int32_t PasswordCol = -1;
    bool ReadOnly = false;

    std::string GetCellText(int col, int row) const;
    void SetCellText(int col, int row, const std::string& text) override;
    TObject* CellObject(int col, int row) const;
    void SetCellObject(int col, int row, TObject* object);
    // Writes cells for the language tools that fill titles (LngGridColTitles, LngGridRowTitles).
    TGridCellSetter CellSetter();
    TxStringGridStrings& Rows(int32_t row);
    TxStringGridStrings& Cols(int32_t col);

    // While updating a changed cell only marks the grid; the last EndUpdate redraws it once.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updating_; }

    void ClearRow(int row);
    void CopyRow(int from, int to);
    void InsertRow();
    void AppendRow();
    void DuplicateRow();
    void DeleteRow();
    // Asks first; on Yes one cleared data row is left.
    void DeleteAllRows();
    void RenumberRows() override;
    std::string AlignRight(std::string_view text, int col) const;
    // A title starting with '~' loses it and is right-aligned.
    void SetColTitles(std::span<const std::string> titles);

    // Collection i is column FixedCols + i.
    void StoreToColls(std::span<TStringColl* const> colls);
    void LoadFromColls(std::span<TStringColl* const> colls);

    // The commands of the popup menu that ask for a file name, and what they do with it.
    void ExportTable();
    void ImportTable();
    // Writes the data rows as a grid table file; false with the reason.
    [[nodiscard]] bool ExportTableToFile(const std::string& path, std::string& error) const;
    // Reads the whole file first; a file that cannot be read or is malformed changes nothing.
    [[nodiscard]] bool ImportTableFromFile(const std::string& path, TTableFileError& error);
    // The lines of a parsed table file into the grid, as the import does.
    void ImportTableLines(const std::vector<TTableLine>& lines);

    // Builds the popup menu from its language string; done again when the grid is shown anew.
    void BuildPopupMenu();
    // The window that owns the grid, for its questions and messages.
    HWND OwnerWindow() const override { return OwnerHandle; }
    HWND OwnerHandle = 0;

    // TGridRows, for the configuration rules.
    int RowCount() const override { return TAdvCustomGrid::RowCount(); }
    int FixedRows() const override { return TAdvCustomGrid::FixedRows(); }
    void SetRowCount(int count) override { TAdvCustomGrid::SetRowCount(count); }
    std::string CellText(int col, int row) const override { return GetCellText(col, row); }
    void SelectRow(int row) override { SetRow(row); }

    std::string GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const std::string& value) override;
    void ColumnMoved(int from, int to) override;
    void RowMoved(int from, int to) override;
    void DrawCell(int col, int row, const QRect& rect, TxGridDrawState state, QPainter& painter) override;
    std::string ShownText(int col, int row) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // True when the key was one of the grid's row commands and is consumed.
    bool HandleRowKey(QKeyEvent* event);
    void RenumberIfDigital();
    bool RowBlank(int row) const;
    void CellWritten(int col, int row);
    void ShowHelp();

    TGridCells cells_;
    TSparseList<std::unique_ptr<TxStringGridStrings>> rowViews_;
    TSparseList<std::unique_ptr<TxStringGridStrings>> colViews_;
    bool updating_ = false;
    bool needsRepaint_ = false;
    int32_t updateDepth_ = 0;
    int32_t editorUpdate_ = 0;
    QMenu* ownPopup_ = nullptr;
};
