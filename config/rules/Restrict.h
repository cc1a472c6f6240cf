#pragma once
// Restriction lines: blank-separated items that must all hold (addresses, masks, flags, phone
// prefixes); the lines of a list are alternatives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/coll/xColl.h"
#include "core/ftn/xFido.h"

enum class TRestrictionScope : uint8_t { Dialup = 1, Daemon = 2, EventAtom = 3 };

struct TRestrictItem {
    TNodeItemKind Typ = TNodeItemKind::Invalid;
    // As written; a phone prefix without "+" and "-".
    std::string Text;
    // For an address.
    TFidoAddress Addr;
};

// The items of a line; nothing for a line without items or with an invalid item (badItem then
// holds it, when given).
std::optional<std::vector<TRestrictItem>> ParseRestrictLine(std::string_view line, std::string* badItem);
// An empty line is valid. The first problem adds its message to errors (when given) and ends the
// check with false.
bool ValidRestrictEntry(std::string_view line, TStringColl* errors, TRestrictionScope scope);
bool ValidRestrictLines(const TStringColl& lines, TStringColl* errors, TRestrictionScope scope);
