#pragma once
// Names of the help pages by language ("eng", "rus", ...).

#include <atomic>
#include <string>
#include <string_view>

// Set at start-up from the ini file (HTML help not disabled).
extern std::atomic<bool> UseHtmlHelp;

// <program directory>/help/kelvo<lang>.html, the first page of that language's HTML help; the old
// help file name with "hlp" once the HTML help failed, and while HTML help is disabled when that
// old file exists. No old help file is shipped, so after a failure no help language is offered.
std::string HelpFileName(std::string_view lang);
