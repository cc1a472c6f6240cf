#include "core/ui/HelpFiles.h"

#include "core/ui/qeHHInt.h"
#include "platform/SystemInfo.h"

std::atomic<bool> UseHtmlHelp{true};

std::string HelpFileName(std::string_view lang) {
    const char* ext = UseHtmlHelp && !HtmlHelpFailed ? "html" : "hlp";
    return plat::ExecutableDir() + "/help/kelvo" + std::string(lang) + "." + ext;
}
