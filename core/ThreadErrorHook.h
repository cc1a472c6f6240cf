#pragma once
// Base routines report an expected failure by leaving the calling thread's error text and
// returning false. The thread base installs the routine that keeps that text; until it does, the
// text stays in a per-thread slot of this unit.

#include <cstdint>
#include <string>
#include <string_view>

using TErrorTextSetter = void (*)(const std::string& text);

void SetErrorTextSetter(TErrorTextSetter setter);

void LeaveErrorText(const std::string& text);
// "SYS%.5d '%s' (%s)" with the thread's last system error, the name and the system's text.
void LeaveSysErrorText(std::string_view name);
std::string SysErrorText(std::string_view name, uint32_t code);

// The text left in the per-thread slot (only while no setter is installed).
std::string LeftErrorText();
