#pragma once
// The language of the help pages: the registry's choice when its pages exist, else the
// interface language's when Russian pages exist for a Russian interface, else the first
// language whose pages exist.

#include <array>
#include <string>

// The locale id of the chosen help language; 0 when no help pages exist.
extern int HelpLcid;
// Whether the pages of "rus", "eng", "ger", "dan", "dut", "spa" exist, in that order.
extern std::array<bool, 6> HelpFilesPresent;
extern std::string HelpFile;

void SelectHelpLanguage();
