/*
 * Decides whether a node passes by testing the parsed items of each line against its address,
 * flags and phone number. The required list goes first and a refusal there ends the check, so the
 * forbidden list is then neither tested nor noted in the log. A list has three outcomes: a line
 * matched, none matched, or there was no non-empty line, and in the last case the list refuses
 * nobody.
 */
#include "config/rules/RestrictCheck.h"

#include <optional>

#include "config/rules/Restrict.h"
#include "core/base/LngTools.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

// Addr is a reference, so a context must not outlive the address it was made from.
struct TNodeContext {
    const TFidoAddress& Addr;
    TStringColl Flags;
    std::string Phone;
};

enum class TLineResult { NoMatch, Match, Unusable };

bool ItemHolds(const TRestrictItem& item, const TNodeContext& node) {
    switch (item.Typ) {
    case TNodeItemKind::Address:
        return item.Addr == node.Addr;
    case TNodeItemKind::AddressMask:
        return MatchAddrMask(node.Addr, item.Text);
    case TNodeItemKind::Flag:
        return node.Flags.Contains(UpperCase(item.Text));
    case TNodeItemKind::NegatedFlag:
        // The first character is the negation sign and is cut off before the lookup.
        return !node.Flags.Contains(UpperCase(std::string_view(item.Text).substr(1)));
    case TNodeItemKind::Phone:
        // Both sides have lost their signs: the item "1-212" is held as "1212" and matches the
        // phone "+1-212-555-0100", held as "12125550100".
        return node.Phone.starts_with(item.Text);
    case TNodeItemKind::IpAddress:
    case TNodeItemKind::HostName:
    case TNodeItemKind::Invalid:
        break;
    }
    return false;
}

bool ItemUsable(const TRestrictItem& item) {
    return item.Typ != TNodeItemKind::IpAddress && item.Typ != TNodeItemKind::HostName &&
           item.Typ != TNodeItemKind::Invalid;
}

TLineResult MatchLine(const std::string& line, const TNodeContext& node, const TRuleLog& log) {
    std::string bad;
    auto items = ParseRestrictLine(line, &bad);
    if (items) {
        for (const TRestrictItem& item : *items)
            if (!ItemUsable(item)) bad = item.Text;
    }
    // This is settled before any item is tested, so a line with a host name is unusable even when
    // another of its items would already fail. With several such items the note names the last
    // one.
    if (!items || !bad.empty()) {
        LogRuleNote(log, Format("Restriction line \"%s\" cannot be evaluated (item \"%s\"); it counts "
                                "against the node",
                                line, bad));
        return TLineResult::Unusable;
    }
    for (const TRestrictItem& item : *items)
        if (!ItemHolds(item, node)) return TLineResult::NoMatch;
    return TLineResult::Match;
}

// Nullopt for a list without a non-empty line.
std::optional<bool> AnyLineMatches(const TStringColl& lines, const TNodeContext& node, bool unusableMatches,
                                   const TRuleLog& log) {
    bool hadLine = false;
    for (int64_t i = 0; i < lines.Count(); ++i) {
        std::string line = TrimBlanks(lines.StringAt(i));
        if (line.empty()) continue;
        hadLine = true;
        TLineResult result = MatchLine(line, node, log);
        // For the forbidden list an unusable line ends the search as a match. For the required
        // list it is passed over, and a later line can still match.
        if (result == TLineResult::Match || (result == TLineResult::Unusable && unusableMatches)) return true;
    }
    if (!hadLine) return std::nullopt;
    return false;
}

} // namespace

bool CheckRestriction(const TRestrictionData& data, std::string_view flagsText, std::string_view phone,
                      std::string* reason, const TFidoAddress& addr, const TRuleLog& log) {
    TNodeContext node{addr, {}, StripPhoneSigns(phone)};
    node.Flags.IgnoreCase = true;
    node.Flags.AddTokens(UpperCase(flagsText), ',', true);

    // The comparison with false is deliberate: an empty optional, the result for a list without
    // lines, equals neither false nor true, so it passes both this test and the one below.
    // Negating the optional instead would refuse each node when the required list is empty.
    if (AnyLineMatches(*data.Required, node, false, log) == false) {
        if (reason) *reason = LngStr(LngRequiredNotSatisfied);
        return false;
    }
    if (AnyLineMatches(*data.Forbidden, node, true, log) == true) {
        if (reason) *reason = LngStr(LngForbiddenSatisfied);
        return false;
    }
    return true;
}
