/*
 * Turns a level, a source name and a text into one printable line and can pass the same pieces to
 * a tap. LogKindOf picks the marker and prefix, and FormatPrintable joins the parts after control
 * characters are escaped. FormatLogLine stamps the present time and calls the tap; FormatLogLineAt
 * takes the time from its caller and leaves the tap alone.
 */
#include "engine/log/LogLine.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "core/text/Escapes.h"
#include "core/text/TimeText.h"
#include "core/text/TimeUtil.h"

namespace {

// The index is the level, so the order must not change: level 3 gives '*', level 16 gives '[' with
// "Hyd:".
constexpr std::array<TLogKind, 19> LogKinds{{
    {'!', "", false},     // 0
    {' ', "", true},      // 1
    {' ', "", true},      // 2
    {'*', "", false},     // 3
    {' ', "", false},     // 4
    {'^', "", false},     // 5
    {'-', "", false},     // 6
    {'e', "", false},     // 7
    {'=', "", false},     // 8
    {':', "", false},     // 9
    {'&', "", false},     // 10
    {'#', "", false},     // 11
    {'%', "", false},     // 12
    {'$', "", false},     // 13
    {'+', "", false},     // 14
    {'?', "", false},     // 15
    {'[', "Hyd:", false}, // 16
    {']', "Mgs:", false}, // 17
    {'@', "Dbg:", false}, // 18
}};
constexpr TLogKind OtherKind{'_', "", false};

std::mutex tapLock;
TLogLineTap lineTap;

bool IsControl(char c) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // count as control characters.
    auto u = static_cast<unsigned char>(c);
    return u < ' ' || u == 0x7F;
}

} // namespace

TLogKind LogKindOf(int level) {
    // Levels outside 0 to 18, such as -1 or 19, get '_' and no prefix.
    if (level < 0 || level >= static_cast<int>(LogKinds.size())) return OtherKind;
    return LogKinds[static_cast<size_t>(level)];
}

namespace {

std::string FormatPrintable(int level, std::string_view text, std::string_view name, uint32_t now) {
    const TLogKind kind = LogKindOf(level);
    std::string line;
    line.reserve(24 + name.size() + text.size());
    line += kind.Marker;
    line += ' ';
    line += UnixTimeStr(now);
    line += ' ';
    // Level 1 from "PollMgr" puts "[PollMgr] " before the text and level 16 puts "Hyd: "; level 4
    // adds nothing, so its source name does not show in the line.
    if (kind.NameInBrackets) {
        line += '[';
        line += name;
        line += "] ";
    } else if (!kind.Tag.empty()) {
        line += kind.Tag;
        line += ' ';
    }
    line += text;
    return line;
}

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsControl);
}

} // namespace

std::string FormatLogLineAt(int level, std::string_view text, std::string_view name, uint32_t now) {
    if (!HasControl(text) && !HasControl(name)) return FormatPrintable(level, text, name, now);
    return FormatPrintable(level, EscapeControlChars(text), EscapeControlChars(name), now);
}

std::string FormatLogLine(int level, std::string_view text, std::string_view name) {
    const uint32_t now = UnixTimeLocal();
    // These own the escaped copies that text and name then point to, so they must live until the
    // tap returns.
    std::string safeText, safeName;
    if (HasControl(text)) text = safeText = EscapeControlChars(text);
    if (HasControl(name)) name = safeName = EscapeControlChars(name);
    std::string line = FormatPrintable(level, text, name, now);
    // Copied out so that the tap runs without tapLock and may itself call SetLogLineTap. A call
    // already under way can therefore still finish after the tap is cleared.
    TLogLineTap tap;
    {
        std::lock_guard guard(tapLock);
        tap = lineTap;
    }
    if (tap) tap(name, LogKindOf(level).Marker, now, text);
    return line;
}

void SetLogLineTap(TLogLineTap tap) {
    std::lock_guard guard(tapLock);
    lineTap = std::move(tap);
}
