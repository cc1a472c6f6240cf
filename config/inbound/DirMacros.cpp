/*
 * Replaces macros in directory templates and file-mask lists. Both template functions end in
 * Expand, which first turns a mail shorthand into ordinary macros and then walks the name table;
 * the index of a name decides its class, and the class decides whether the date, the address or
 * the status supplies the value. The time is handed down as one value, so the date macros of a
 * template agree with each other.
 */
#include "config/inbound/DirMacros.h"

#include <array>

#include "core/base/xBase.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"

namespace {

// The position is the macro's identity: MacroClass, DateValue, AddressValue and the firstIndex
// given to callers all rest on it, so a name moved or inserted here must be moved there too. No
// name is the beginning of another, so replacing them one after the other cannot eat part of a
// longer one.
constexpr std::array<std::string_view, DirMacroCount> MacroNames = {
    "YEAR",   "MONTHN", "MONTHA", "MONTHS", "DAY",    "HOUR",   "MINUTE",  "SECOND", "DOWN",
    "DOWA",   "DOWS",   "ZONE",   "NET",    "NODE",   "POINT",  "HZONE",   "HNET",   "HNODE",
    "HPOINT", "XZONE",  "XNET",   "XNODE",  "XPOINT", "STATUS", "TSTATUS",
};

// Indexes 0 to 10 are date macros, 11 to 22 address macros, 23 and 24 status macros.
constexpr int FirstAddressMacro = 11;
constexpr int FirstStatusMacro = 23;

constexpr std::string_view StMail = "%XZONE%XNET%XNODE.%XPOINT%TSTATUS";
// The doubled backslash is C++ escaping; the text holds a single one.
constexpr std::string_view LtMail = "%ZONE.%NET.%NODE.%POINT~/\\x2E{0,1}/%TSTATUS";

constexpr std::string_view ArcMailMasks = "*.su? *.mo? *.tu? *.we? *.th? *.fr? *.sa?";
constexpr std::string_view FripMailMasks = "*.rip *.riz *.rif";

uint32_t MacroClass(int index) {
    if (index < FirstAddressMacro) return DirMacroDate;
    if (index < FirstStatusMacro) return DirMacroAddress;
    return DirMacroStatus;
}

std::string DateValue(int index, const TSystemTime& t) {
    switch (index) {
    case 0:
        return Format("%d", t.Year);
    case 1:
        return Format("%.2d", t.Month);
    case 2:
        return std::string(MonthName3(t.Month));
    case 3:
        return std::string(MonthName2(t.Month));
    case 4:
        return Format("%.2d", t.Day);
    case 5:
        return Format("%.2d", t.Hour);
    case 6:
        return Format("%.2d", t.Minute);
    case 7:
        return Format("%.2d", t.Second);
    case 8:
        return Format("%d", t.DayOfWeek);
    case 9:
        return std::string(DayName3(t.DayOfWeek));
    case 10:
        return std::string(DayName2(t.DayOfWeek));
    default:
        break;
    }
    GlobalFail("Unexpected date macro in ReplaceDirMacro");
}

// Only numbers: whatever address a remote claims, its parts cannot bring in a path separator.
std::string AddressValue(int index, const TFidoAddress& a) {
    auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    switch (index) {
    case 11:
        return Format("%d", a.Zone);
    case 12:
        return Format("%d", a.Net);
    case 13:
        return Format("%d", a.Node);
    case 14:
        return Format("%d", a.Point);
    case 15:
        return HexStr3(u(a.Zone));
    case 16:
        return HexStr4(u(a.Net));
    case 17:
        return HexStr4(u(a.Node));
    case 18:
        return HexStr4(u(a.Point));
    case 19:
        return Base32Str2(u(a.Zone));
    case 20:
        return Base32Str3(u(a.Net));
    case 21:
        return Base32Str3(u(a.Node));
    case 22:
        return Base32Str2(u(a.Point));
    default:
        break;
    }
    GlobalFail("Unexpected address macro in ReplaceDirMacro");
}

struct TMacroSource {
    const TFidoAddress* Addr;
    std::optional<int32_t> Status;
    const TSystemTime& Now;
};

// A macro without its address or status is still replaced, by the NoMacroValue character, so the
// result shows that a value was lacking.
std::string MacroValue(int index, const TMacroSource& src) {
    switch (MacroClass(index)) {
    case DirMacroDate:
        return DateValue(index, src.Now);
    case DirMacroAddress:
        return src.Addr ? AddressValue(index, *src.Addr) : std::string(1, NoMacroValue);
    case DirMacroStatus:
        if (!src.Status) return std::string(1, NoMacroValue);
        if (index == FirstStatusMacro) return std::string(1, FlavourToChar(*src.Status));
        return FlavourToStr(*src.Status);
    default:
        break;
    }
    GlobalFail("Unexpected macro in ReplaceDirMacro");
}

bool HasMacro(const std::string& text, std::string_view upperName) {
    return UpperCase(text).find(upperName) != std::string::npos;
}

TSystemTime LocalNow() {
    return UnixToSysTime(UnixTimeLocal());
}

std::string Expand(std::string_view templ, const TFidoAddress* addr, std::optional<int32_t> status,
                   int* firstIndex, uint32_t flags, const TSystemTime& now) {
    // Stays -1 outside first-macro-only mode, even when macros are replaced.
    if (firstIndex) *firstIndex = -1;
    if (templ.find('%') == std::string_view::npos) return std::string(templ);
    const bool firstOnly = (flags & DirMacroFirstOnly) != 0;
    std::string prefix;
    std::string piece(templ);
    std::string suffix;
    // With zone 2, "a%ZONE.%NET" splits into "a", "%ZONE." and "%NET", and the result is "a2.%NET"
    // with firstIndex 11. The suffix is put back unexpanded.
    if (firstOnly) {
        const size_t first = templ.find('%');
        const size_t second = templ.find('%', first + 1);
        prefix = templ.substr(0, first);
        piece =
            templ.substr(first, second == std::string_view::npos ? std::string_view::npos : second - first);
        if (second != std::string_view::npos) suffix = templ.substr(second);
    }
    bool shorthand = ReplaceAllCI(piece, "%STMAIL", StMail);
    if (!shorthand) shorthand = ReplaceAllCI(piece, "%LTMAIL", LtMail);
    // In first-macro-only mode a shorthand counts as the whole step: its macros are returned
    // unexpanded with firstIndex -1, and a further call on the result starts with the first of
    // them.
    if (!(shorthand && firstOnly)) {
        const TMacroSource src{addr, status, now};
        for (int index = 0; index < DirMacroCount; ++index) {
            // A macro of a class that is not enabled stays in the text as it is.
            if ((flags & MacroClass(index)) == 0) continue;
            const std::string name = "%" + std::string(MacroNames[static_cast<size_t>(index)]);
            if (!HasMacro(piece, name)) continue;
            ReplaceAllCI(piece, name, MacroValue(index, src));
            if (firstOnly) {
                if (firstIndex) *firstIndex = index;
                break;
            }
        }
    }
    return prefix + piece + suffix;
}

} // namespace

std::string_view DirMacroName(int index) {
    // An index outside the table, a negative one included, throws std::out_of_range.
    return MacroNames.at(static_cast<size_t>(index));
}

std::string ReplaceDirMacro(std::string_view templ, const TFidoAddress* addr, std::optional<int32_t> status,
                            int* firstIndex, uint32_t flags) {
    // The clock is read only when a date macro could be replaced; otherwise the empty time handed
    // on is never looked at.
    const bool needsDate = (flags & DirMacroDate) != 0 && templ.find('%') != std::string_view::npos;
    return Expand(templ, addr, status, firstIndex, flags, needsDate ? LocalNow() : TSystemTime{});
}

std::string ReplaceDirMacroAt(std::string_view templ, const TFidoAddress* addr, std::optional<int32_t> status,
                              int* firstIndex, uint32_t flags, const TSystemTime& now) {
    return Expand(templ, addr, status, firstIndex, flags, now);
}

bool ExpandFileMaskMacros(std::string_view masks, std::string& out) {
    // Work on a copy and assign out last, so masks may be a view of out itself.
    std::string text(masks);
    ReplaceAllCI(text, "%ARCMAIL%", ArcMailMasks);
    const bool fripMail = ReplaceAllCI(text, "%FRIPMAIL%", FripMailMasks);
    out = std::move(text);
    return fripMail;
}
