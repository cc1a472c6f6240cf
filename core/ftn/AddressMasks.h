#pragma once
// Address masks: "*" at the end of a part is a prefix test ("50*" matches 50, 500 and 5020); a
// "~" section (a delimiter, raw regular-expression text, the delimiter again) matches the decimal
// part by that expression.

#include <string_view>

#include "core/base/Messages.h"
#include "core/ftn/FidoAddress.h"

// The owner value that keeps CheckAddrMaskList silent.
constexpr HWND SilentOwner = -1;

// Every part either holds no "*" or is exactly "*".
bool IsPureAddrMask(const Ta4s& parts);
bool IsValidAddrMask(std::string_view text);
bool MatchAddrMask(const TFidoAddress& addr, std::string_view mask);
// Every blank-separated token an address or a plain mask (no sections); an empty text is
// valid. The first bad token is shown with message 336 unless owner is SilentOwner.
bool CheckAddrMaskList(std::string_view text, HWND owner);
