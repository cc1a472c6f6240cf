/*
 * Splits restriction lines at blanks, classifies the words and either returns them as typed items
 * or judges whether they may be entered. Both walks call the classifier with the same arguments
 * but differ in strictness: parsing rejects only invalid words, while the entry check also refuses
 * IP addresses, host names and, in the daemon scope, phone prefixes. A line that parses can
 * therefore still fail the entry check. Validation of a whole restriction runs the entry check
 * over both lists and shows what it found in one message.
 */
#include "config/rules/Restrict.h"

#include <algorithm>
#include <cctype>

#include "config/records/DialupRecs.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

void AddError(TStringColl* errors, const std::string& text) {
    if (errors) errors->Add(text);
}

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::optional<std::vector<TRestrictItem>> ParseRestrictLine(std::string_view line, std::string* badItem) {
    std::vector<TRestrictItem> items;
    std::string rest(line);
    // The remainder is trimmed for the test only, so trailing blanks end the loop; an empty token
    // between two blanks is skipped.
    while (!TrimBlanks(rest).empty()) {
        std::string token = CutToken(rest, ' ');
        if (token.empty()) continue;
        TRestrictItem item;
        item.Typ = ClassifyNodeItem(token, true, true);
        switch (item.Typ) {
        case TNodeItemKind::Invalid:
            // badItem is written only here, so a caller that passes in an empty string can tell an
            // invalid item from a line without items.
            if (badItem) *badItem = token;
            return std::nullopt;
        case TNodeItemKind::Address:
            item.Addr = ParseFidoAddr(token).value_or(TFidoAddress{});
            item.Text = token;
            break;
        case TNodeItemKind::Phone:
            // Without signs the prefix can be compared with a number stripped in the same way:
            // "+1-212-" becomes "1212".
            item.Text = StripPhoneSigns(token);
            break;
        default:
            item.Text = token;
            break;
        }
        items.push_back(std::move(item));
    }
    if (items.empty()) return std::nullopt;
    return items;
}

bool ValidRestrictEntry(std::string_view line, TStringColl* errors, TRestrictionScope scope) {
    if (TrimBlanks(line).empty()) return true;
    std::string rest(line);
    while (!TrimBlanks(rest).empty()) {
        std::string token = CutToken(rest, ' ');
        if (token.empty()) continue;
        switch (ClassifyNodeItem(token, true, true)) {
        case TNodeItemKind::Address:
        case TNodeItemKind::AddressMask:
        case TNodeItemKind::Flag:
        case TNodeItemKind::NegatedFlag:
            break;
        case TNodeItemKind::Phone:
            if (scope == TRestrictionScope::Daemon) {
                AddError(errors, FormatLng(LngRestrictPhoneInDaemon, token));
                return false;
            }
            break;
        case TNodeItemKind::IpAddress:
            // A word of digits alone that is classed as an IP address gets two messages in the
            // dial-up scope: first one that shows it with a dash put in, then the general one.
            if (scope == TRestrictionScope::Dialup && AllDigits(token))
                AddError(errors, FormatLng(LngRestrictPhoneWithoutDash, token, InsertMiddleDash(token)));
            AddError(errors, FormatLng(LngRestrictIpAddress, token));
            return false;
        case TNodeItemKind::HostName:
            AddError(errors, FormatLng(LngRestrictHostName, token));
            return false;
        case TNodeItemKind::Invalid:
            AddError(errors, FormatLng(LngRestrictUnrecognizedItem, token));
            return false;
        }
    }
    return true;
}

bool ValidRestrictLines(const TStringColl& lines, TStringColl* errors, TRestrictionScope scope) {
    for (int64_t i = 0; i < lines.Count(); ++i)
        if (!ValidRestrictEntry(lines.StringAt(i), errors, scope)) return false;
    return true;
}

bool TRestrictionData::Validate(HWND owner) const {
    std::string notice;
    auto check = [&notice](const TStringColl& lines, int32_t textId) {
        TStringColl errors;
        if (ValidRestrictLines(lines, &errors, TRestrictionScope::Dialup)) return true;
        notice += FormatLng(textId, TrimBlanks(errors.JoinChar('\n'))) + "\n\n";
        return false;
    };
    // Both lists are checked before either result is tested. With the calls joined by && a bad
    // required list would hide the problems of the forbidden one.
    bool requiredValid = check(*Required, LngRestrictInvalidRequired);
    bool forbiddenValid = check(*Forbidden, LngRestrictInvalidForbidden);
    if (requiredValid && forbiddenValid) return true;
    ShowError(notice, owner);
    return false;
}
