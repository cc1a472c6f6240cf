/*
 * Passes error texts to the installed setter, or keeps them in the calling thread's slot while
 * there is none. System errors are formatted into one line first and then take the same route.
 */
#include "core/ThreadErrorHook.h"

#include <atomic>

#include "core/Format.h"
#include "platform/Errors.h"

namespace {

std::atomic<TErrorTextSetter> installedSetter{nullptr};
thread_local std::string slot;

} // namespace

void SetErrorTextSetter(TErrorTextSetter setter) {
    installedSetter = setter;
}

void LeaveErrorText(const std::string& text) {
    // Loaded once, so the pointer tested is the one called even if another thread changes the
    // setter.
    if (TErrorTextSetter setter = installedSetter.load())
        setter(text);
    else
        slot = text;
}

std::string SysErrorText(std::string_view name, uint32_t code) {
    std::string systemText = plat::SystemErrorText(code);
    std::string text = name.empty() ? Format("SYS%.5d (%s)", code, systemText)
                                    : Format("SYS%.5d '%s' (%s)", code, name.substr(0, 260), systemText);
    std::string oneLine;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly followed by LF becomes a space; a lone one stays.
        bool lineEnd = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        oneLine += lineEnd ? ' ' : text[i];
        i += lineEnd ? 1 : 0;
    }
    return oneLine;
}

void LeaveSysErrorText(std::string_view name) {
    LeaveErrorText(SysErrorText(name, plat::LastError()));
}

std::string LeftErrorText() {
    // Reading does not clear the slot.
    return slot;
}
