/*
 * Passes help calls to an installed hook, after the first call has checked that the hook and the
 * page file are there. That check runs once; its failure is kept in HtmlHelpFailed until
 * ResetHtmlHelp.
 */
#include "core/ui/qeHHInt.h"

#include <mutex>

#include "platform/FileOpen.h"

std::atomic<bool> HtmlHelpFailed{false};

namespace {

std::mutex helpLock;
THtmlHelpHook helpHook;
bool loadTried = false;

} // namespace

void SetHtmlHelpHook(THtmlHelpHook hook) {
    std::lock_guard lock(helpLock);
    helpHook = std::move(hook);
}

void ResetHtmlHelp() {
    std::lock_guard lock(helpLock);
    helpHook = nullptr;
    loadTried = false;
    HtmlHelpFailed = false;
}

int CallHtmlHelp(intptr_t window, std::string_view file, uint32_t command, uintptr_t data) {
    if (HtmlHelpFailed) return -1;
    THtmlHelpHook hook;
    {
        std::lock_guard lock(helpLock);
        if (!loadTried) {
            loadTried = true;
            plat::FileStatus pages;
            std::string path(file.substr(0, file.find("::")));
            if (!helpHook || !plat::StatPath(path, pages)) {
                HtmlHelpFailed = true;
                return -1;
            }
        }
        // Copied so that the hook runs without helpLock held and may itself call the functions
        // that take it.
        hook = helpHook;
    }
    return hook ? hook(window, std::string(file), command, data) : -1;
}
