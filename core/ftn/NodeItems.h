#pragma once
// The items a node can be given by hand (overrides, restrictions, prefixes): what kind each is,
// and whether it suits a dial-up or a TCP/IP way.

#include <cstdint>
#include <string>
#include <string_view>

enum class TNodeItemKind : uint8_t {
    Address = 0,
    AddressMask = 1,
    Flag = 2,
    NegatedFlag = 3,
    Phone = 4,
    IpAddress = 5,
    HostName = 6,
    Invalid = 7,
};

// The first rule that applies: empty -> invalid; a quoted host name; a dotted IP address (a
// plain number too); with ":", "/" or ".", an address or (when allowed) a mask; with "-", a
// phone number of "+", "-" and digits; then, when flags are allowed, a flag of letters and
// digits that starts with a letter, negated by one "!".
TNodeItemKind ClassifyNodeItem(std::string_view item, bool masksAllowed, bool flagsAllowed);

// Which way an item stands for under flagsText: 3 an IP way (IP flags and an IP item), 2 a
// dial-up way (no IP flag and a phone number), 1 neither.
int NodeItemLineKind(std::string_view item, std::string_view flagsText);
// Dial-up wants a phone number, TCP/IP a dotted address or a host name.
bool IsItemForLineKind(std::string_view item, bool dialup);
bool IsItemConsistentWithFlags(std::string_view item, std::string_view flagsText, bool dialup);
std::string StripPhoneSigns(std::string_view phone);
// A phone prefix of the nodelist settings: empty, "-", all digits or a phone number.
bool IsValidPhonePrefix(std::string_view text);
