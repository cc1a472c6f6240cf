/*
 * Builds the exception for a failed system call from its code and the system's text.
 */
#include "core/base/Win32Error.h"

#include <string>

#include "platform/Errors.h"

namespace {

std::string Win32ErrorText(uint32_t code) {
    return "Win32 Error.  Code: " + std::to_string(code) + ".\n" + plat::SystemErrorText(code);
}

} // namespace

EWin32Error::EWin32Error(uint32_t code) : std::runtime_error(Win32ErrorText(code)), code_(code) {}

void RaiseWin32Error(uint32_t code) {
    // Returns normally for 0, so callers need a path for that.
    if (code != 0) throw EWin32Error(code);
}
