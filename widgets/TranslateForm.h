#pragma once
// Captions a Qt form from its language form text (core/LngTools.h). Components are found by
// objectName: menu item -> QAction text (a submenu: QMenu title); label, button, check box, radio
// button, panel -> QLabel / QAbstractButton text; group box -> QGroupBox title; radio group -> a
// QGroupBox whose further texts replace the QRadioButtons inside it in order; page control ->
// QTabWidget tab texts; list view -> QTreeWidget / QTableWidget column titles; header control ->
// QHeaderView sections through its model; combo box -> QComboBox items replaced (the first text
// unused), never added. A line naming no component of the form is skipped.

#include <cstdint>

#include "core/base/LngTools.h"
#include "core/text/xText.h"

class QWidget;

// Applies form text n of the current language; also used again after a language switch.
void TranslateForm(QWidget* form, int32_t n);

// Applies an already parsed form text.
void ApplyFormText(QWidget* form, const TFormText& text);
