/*
 * Holds one error text per thread: a plain string for the main thread and a thread_local one for
 * the others, with the setter and getter choosing by the same test.
 */
#include "core/base/ErrorMsg.h"

#include "core/text/Format.h"
#include "platform/Errors.h"
#include "platform/GatedThread.h"

namespace {

// Static initialisation runs on the main thread.
const pid_t mainThreadId = plat::CurrentThreadId();
// Needs no lock, since only the main thread reaches it.
std::string mainErrorText;
thread_local std::string threadErrorText;

} // namespace

bool IsMainThread() {
    return plat::CurrentThreadId() == mainThreadId;
}

void SetErrorMsg(const std::string& text) {
    if (IsMainThread())
        mainErrorText = text;
    else
        threadErrorText = text;
}

void ClearErrorMsg() {
    SetErrorMsg(std::string());
}

std::string GetErrorMsg() {
    if (IsMainThread()) return mainErrorText;
    std::string text = std::move(threadErrorText);
    // A moved-from string has unspecified contents, so the clear is what makes a second read
    // empty.
    threadErrorText.clear();
    return text;
}

std::string FormatSysError(const std::string& name, uint32_t code) {
    std::string text = plat::SystemErrorText(code);
    std::string result = name.empty() ? Format("SYS%.5d (%s)", code, text)
                                      : Format("SYS%.5d '%s' (%s)", code, name.substr(0, 260), text);
    // Each CR LF pair becomes one space.
    for (size_t pos; (pos = result.find("\r\n")) != std::string::npos;) result.replace(pos, 2, 1, ' ');
    return result;
}

void SetSysErrorMsg(const std::string& name) {
    // Call it before anything else can change the last system error.
    SetErrorMsg(FormatSysError(name, plat::LastError()));
}
