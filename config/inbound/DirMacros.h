#pragma once
// Directory macros ("%" and a name, any case) of inbound routing rules and file boxes: the
// date, the address parts in decimal, hexadecimal and base 32, and the outbound flavour; and
// the shorthands of file-mask lists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ftn/xFido.h"
#include "core/text/xText.h"

// Classes of macros to expand, and the mode that expands only the first macro.
constexpr uint32_t DirMacroDate = 2;
constexpr uint32_t DirMacroAddress = 4;
constexpr uint32_t DirMacroStatus = 8;
constexpr uint32_t DirMacroFirstOnly = 16;

// What an address or status macro gives without an address or a status.
constexpr char NoMacroValue = '\x01';

constexpr int DirMacroCount = 25;
// "YEAR" (index 0) to "TSTATUS" (index 24).
std::string_view DirMacroName(int index);

// The template with the enabled macros replaced; date macros use the local time, read once.
// status is an outbound status code (its flavour letter). In first-macro-only mode only the
// piece from the first "%" up to the second is expanded, and only its first macro found
// (firstIndex, when given, receives its index, -1 for none).
std::string ReplaceDirMacro(std::string_view templ, const TFidoAddress* addr, std::optional<int32_t> status,
                            int* firstIndex, uint32_t flags);
// The same at the given local time.
std::string ReplaceDirMacroAt(std::string_view templ, const TFidoAddress* addr, std::optional<int32_t> status,
                              int* firstIndex, uint32_t flags, const TSystemTime& now);

// "%ARCMAIL%" and "%FRIPMAIL%" (any case) replaced by their masks; true when "%FRIPMAIL%" was
// among them.
bool ExpandFileMaskMacros(std::string_view masks, std::string& out);
