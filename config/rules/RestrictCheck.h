#pragma once
// Whether a restriction lets a node through: one line of the required list must match (when it
// has any), no line of the forbidden list may. Lines that cannot be evaluated fail closed.

#include <string>
#include <string_view>

#include "config/records/DialupRecs.h"
#include "config/rules/RuleLog.h"
#include "core/ftn/xFido.h"

// flagsText is the node's flags field, phone its number (signs are ignored). False with message
// 276 or 277 in reason (when given) when the node is refused; a line that does not parse, or
// holds an item that cannot be tested against a node, is noted in log and counts against the
// node: a required one never matches, a forbidden one always does.
bool CheckRestriction(const TRestrictionData& data, std::string_view flagsText, std::string_view phone,
                      std::string* reason, const TFidoAddress& addr, const TRuleLog& log = {});
