#pragma once
// A read-only text window: restriction explanations, poll information.

#include <string>

#include "core/coll/StringColl.h"
#include "dialogs/DlgBase.h"

class TDisplayInfoForm : public TCfgDialog {
public:
    TDisplayInfoForm(const std::string& caption, const TStringColl& lines, QWidget* parent = nullptr);
};

// Shows the lines, wrapped to the window's width, until OK is pressed.
void ShowInfoText(const std::string& caption, const TStringColl& lines);
