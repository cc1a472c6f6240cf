#pragma once
// Names of the help pages by language ("eng", "rus", ...).

#include <atomic>
#include <string>
#include <string_view>

// Set at start-up from the ini file (HTML help not disabled).
extern std::atomic<bool> UseHtmlHelp;

// <program directory>/help/kelvo<lang>.html, the first page of that language's HTML help, while
// HTML help is used and has not failed; otherwise the old help file name with "hlp", which does
// not exist here, so that no help language is offered.
std::string HelpFileName(std::string_view lang);
