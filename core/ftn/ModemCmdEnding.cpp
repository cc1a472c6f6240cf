/*
 * Warns when a modem command lacks the ending expected for its kind. The kind selects a rule, the
 * trimmed and upper-cased command is held against it, and a resulting warning text is put to the
 * user as a question whose answer becomes the result. Kinds without a rule pass untested.
 */
#include "core/ftn/ModemCmdEnding.h"

#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/text/StrUtil.h"
#include "resources/LngIds.h"

namespace {

struct TEndingRule {
    bool Tested;
    std::string_view Expected;
    bool OnlyWithLetters;
};

TEndingRule EndingRule(TModemCmd index) {
    switch (index) {
    case TModemCmd::Init:
        return {true, "|", true};
    case TModemCmd::Answer:
        return {true, "!", true};
    case TModemCmd::DialPrefix:
        return {true, NonCrEnding, false};
    case TModemCmd::DialSuffix:
        return {true, "!", false};
    default:
        return {false, {}, false};
    }
}

bool HasLetter(std::string_view upper) {
    for (char c : upper)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

} // namespace

std::string ModemCmdEndingWarning(std::string_view name, std::string_view command, std::string_view expected,
                                  bool onlyWithLetters) {
    const std::string cmd = UpperCase(TrimBlanks(command));
    // Comes before the empty test, so a blank Init or Answer command passes silently, while a
    // blank dial prefix or suffix gets the message for an empty command.
    if (onlyWithLetters && !HasLetter(cmd)) return {};
    if (cmd.empty()) return FormatLng(LngModemCmdEmpty, name, expected);
    const char last = cmd.back();
    // NonCrEnding is a marker and is compared as a whole: "ATDT" passes as a dial prefix and
    // "ATDT!" does not. For other endings only the first character of expected counts, and an
    // empty expected makes the command wrong.
    const bool wrong =
        expected == NonCrEnding ? last == '!' || last == '|' : expected.empty() || last != expected.front();
    if (!wrong) return {};
    return FormatLng(LngModemCmdEnding, name, cmd, last, name, expected);
}

bool CheckModemCmdEnding(TModemCmd index, std::string_view command, std::string_view name, HWND owner) {
    const TEndingRule rule = EndingRule(index);
    if (!rule.Tested) return true;
    const std::string warning = ModemCmdEndingWarning(name, command, rule.Expected, rule.OnlyWithLetters);
    if (warning.empty()) return true;
    return AskYesNoWarn(warning, owner);
}
