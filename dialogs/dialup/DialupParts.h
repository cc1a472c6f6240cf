#pragma once
// What the dial-up dialogs build alike: components under their design names, the OK, Cancel and
// Help row, the table grids bound to string lists and the combo boxes of element lists.

#include <QComboBox>
#include <QWidget>

#include <cstdint>
#include <span>
#include <string>

#include "config/records/Elements.h"
#include "core/coll/StringColl.h"

class QBoxLayout;
class QFormLayout;
class TAdvGrid;
class TCfgDialog;

template <typename T> T* NewNamed(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

// A row of form: a label named labelName (its text comes from the language strings) and field,
// the label's buddy, so that the key its text marks with "&" moves to the field instead of
// showing the "&".
void AddLabelledRow(QFormLayout* form, QWidget* parent, const char* labelName, QWidget* field);

// bOK (the default button, accept; Ctrl+Enter too), bCancel (reject) and bHelp (the help topic
// of helpContext), right-aligned, appended to layout.
void AddDialogButtons(TCfgDialog* form, QBoxLayout* layout, uint32_t helpContext);

// A grid with numbered rows and the column titles of language string titlesId; the rows grow
// and shrink with the row commands.
TAdvGrid* NumberedGrid(QWidget* parent, const char* name, int32_t titlesId, int dataColumns);
// A grid of rows rows, titled by language string titlesId, with one data column; no row commands.
TAdvGrid* FixedRowsGrid(QWidget* parent, const char* name, int32_t titlesId, int rows);
// Rows are loaded from colls (column i from colls[i]); a numbered grid keeps one empty row.
void LoadGrid(TAdvGrid& grid, std::span<TStringColl* const> colls);
// The trimmed title of a fixed grid's row.
std::string RowTitle(const TAdvGrid& grid, int row);

// A combo of element names whose first item stands for the default element.
void ShowElementCombo(QComboBox* combo, const TElementColl& coll, int32_t textId, int32_t selectedId);
int32_t ElementComboId(const QComboBox* combo, const TElementColl& coll, int32_t textId);
