#pragma once
// The nodelist flags that mark a node reachable over TCP/IP.

#include <string_view>

#include "core/coll/StringColl.h"

// As the messages list them.
constexpr std::string_view IpFlagNamesText =
    "BINKD, BINKP, BND, BNP, IBN, IFC, IP, ITN, IVM, TCP, TEL, TELNET, VMP";

// Compared upper-cased.
bool IsIpFlag(std::string_view flag);
// Any ","-separated flag before the "U" flag an IP flag.
bool HasIpFlag(std::string_view flagsText);
// Drops the IP flags that stand before the first "U" flag.
void RemoveIpFlags(TStringColl& flags);
// The "U" flag (either case), after which the user flags follow.
bool IsUserFlagsMark(std::string_view flag);
