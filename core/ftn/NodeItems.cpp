/*
 * Sorts a hand-entered node item into one kind by trying the forms in a fixed order, then uses
 * that kind to judge whether the item suits a dial-up or a TCP/IP way. The functions about ways
 * classify with masks and flags switched off, so for them a flag is simply invalid.
 */
#include "core/ftn/NodeItems.h"

#include "core/ftn/AddressMasks.h"
#include "core/ftn/IpAddress.h"
#include "core/ftn/IpFlags.h"
#include "core/text/StrUtil.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

// Needs at least one digit, allows "+" only in first place and refuses two dashes in a row:
// "+1-234" passes, "1+234" and "1--2" do not.
bool IsPhoneNumber(std::string_view item) {
    bool digit = false;
    for (size_t i = 0; i < item.size(); ++i) {
        const char c = item[i];
        if (IsDigit(c))
            digit = true;
        else if (c == '+' ? i != 0 : c != '-')
            return false;
    }
    return digit && item.find("--") == std::string_view::npos;
}

bool IsFlagText(std::string_view upper) {
    if (upper.empty() || !IsUpperLetter(upper[0])) return false;
    for (char c : upper)
        if (!IsUpperLetter(c) && !IsDigit(c)) return false;
    return true;
}

} // namespace

// The order of the tests decides the result. A plain number such as "1234567" is already taken as
// an IP address, so a phone number is recognised only when it holds a "-".
TNodeItemKind ClassifyNodeItem(std::string_view item, bool masksAllowed, bool flagsAllowed) {
    if (item.empty()) return TNodeItemKind::Invalid;
    // Has to come first, as a quoted name may itself contain dots or dashes that the later tests
    // would claim.
    if (IsHostName(item)) return TNodeItemKind::HostName;
    if (IsIpAddress(item)) return TNodeItemKind::IpAddress;
    if (item.find_first_of(":/.") != std::string_view::npos) {
        if (!masksAllowed) return IsFidoAddr(item) ? TNodeItemKind::Address : TNodeItemKind::Invalid;
        if (!IsValidAddrMask(item)) return TNodeItemKind::Invalid;
        // With masks allowed, a full address gets here only after passing the mask check, and is
        // then told apart from a real mask.
        return IsFidoAddr(item) ? TNodeItemKind::Address : TNodeItemKind::AddressMask;
    }
    if (item.find('-') != std::string_view::npos)
        return IsPhoneNumber(item) ? TNodeItemKind::Phone : TNodeItemKind::Invalid;
    if (!flagsAllowed) return TNodeItemKind::Invalid;
    // Only a flag can be negated; "!!" and a negated number or phone are no items.
    if (item[0] == '!') {
        const std::string_view rest = item.substr(1);
        if (!rest.empty() && rest[0] == '!') return TNodeItemKind::Invalid;
        // Goes one level deep at most, since rest cannot start with "!" here. "!CM" gives
        // NegatedFlag; a lone "!" leaves an empty rest, which is invalid.
        return ClassifyNodeItem(rest, masksAllowed, flagsAllowed) == TNodeItemKind::Flag
                   ? TNodeItemKind::NegatedFlag
                   : TNodeItemKind::Invalid;
    }
    return IsFlagText(UpperCase(item)) ? TNodeItemKind::Flag : TNodeItemKind::Invalid;
}

int NodeItemLineKind(std::string_view item, std::string_view flagsText) {
    const TNodeItemKind kind = ClassifyNodeItem(item, false, false);
    // The flags choose the way before the item is looked at: a phone number on a node with an IP
    // flag gives 1, and so does an IP address on a node without one.
    if (HasIpFlag(flagsText))
        return kind == TNodeItemKind::IpAddress || kind == TNodeItemKind::HostName ? 3 : 1;
    return kind == TNodeItemKind::Phone ? 2 : 1;
}

bool IsItemForLineKind(std::string_view item, bool dialup) {
    const TNodeItemKind kind = ClassifyNodeItem(item, false, false);
    if (dialup) return kind == TNodeItemKind::Phone;
    return kind == TNodeItemKind::IpAddress || kind == TNodeItemKind::HostName;
}

bool IsItemConsistentWithFlags(std::string_view item, std::string_view flagsText, bool dialup) {
    // An item of line kind 1 matches neither way.
    return NodeItemLineKind(item, flagsText) == (dialup ? 2 : 3);
}

std::string StripPhoneSigns(std::string_view phone) {
    return RemoveChars(phone, "+-");
}

bool IsValidPhonePrefix(std::string_view text) {
    // Plain digits and "-" need their own test, because the classifier calls "123" an IP address
    // and finds no digit in "-".
    if (text.empty() || text == "-" || IsAllDigits(text)) return true;
    return ClassifyNodeItem(text, false, false) == TNodeItemKind::Phone;
}
