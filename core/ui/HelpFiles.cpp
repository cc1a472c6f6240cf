#include "core/ui/HelpFiles.h"

#include "core/ui/qeHHInt.h"
#include "platform/FileOpen.h"
#include "platform/SystemInfo.h"

std::atomic<bool> UseHtmlHelp{true};

std::string HelpFileName(std::string_view lang) {
    const std::string base = plat::ExecutableDir() + "/help/kelvo" + std::string(lang);
    if (HtmlHelpFailed) return base + ".hlp";
    // Disabling HTML help asks for the old help file. The program ships the HTML guide alone, and
    // a new mailer.ini disables HTML help, so the guide stays the help whenever no old file is
    // there; otherwise a default station would have no help at all.
    if (!UseHtmlHelp && plat::PathExists(base + ".hlp")) return base + ".hlp";
    return base + ".html";
}
