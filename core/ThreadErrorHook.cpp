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
    if (TErrorTextSetter setter = installedSetter.load())
        setter(text);
    else
        slot = text;
}

std::string SysErrorText(std::string_view name, uint32_t code) {
    std::string systemText = plat::SystemErrorText(code);
    std::string text = name.empty() ? Format("SYS%.5d (%s)", code, systemText)
                                    : Format("SYS%.5d '%s' (%s)", code, name.substr(0, 260), systemText);
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
    return text;
}

void LeaveSysErrorText(std::string_view name) {
    LeaveErrorText(SysErrorText(name, plat::LastError()));
}

std::string LeftErrorText() {
    return slot;
}
