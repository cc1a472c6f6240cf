#pragma once
// Where a received file goes: the secure or the insecure inbound, unless a post-processor rule
// whose command begins with "&" routes it into a directory of its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "config/rules/RuleLog.h"
#include "core/ftn/xFido.h"

// Modes of the move into the inbound.
constexpr int32_t InboundKeepExisting = 1;
constexpr int32_t InboundReplaceExisting = 2;

struct TInboundTarget {
    std::string Dir;
    int32_t Mode = InboundKeepExisting;
};

// The first "&" rule with a matching mask decides: a file mask by the file name, an address
// mask by the sender in a secure session, a plain address by the sender in any session (the
// caller of an unprotected session only claims it). "&^" replaces an existing file. The rule's
// directory gets the date and address macros; one that expands to nothing usable (empty, "."
// or "..", or with control characters) is noted in log and the file goes to the default inbound.
TInboundTarget GetInboundDir(const TFidoAddress& addr, std::string_view fileName, bool secure,
                             const TRuleLog& log = {});
