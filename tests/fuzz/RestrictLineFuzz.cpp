// Restriction lines typed or imported from outside: a line that cannot be evaluated refuses the
// node whether it stands in the required or the forbidden list, and a line that validation
// accepts in the TCP/IP scope is always evaluated.
//
// Input: the line.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/rules/Restrict.h"
#include "config/rules/RestrictCheck.h"
#include "config/rules/RestrictExplain.h"
#include "core/text/StrUtil.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const TFidoAddress addr{2, 5020, 1, 0};
    int notes = 0;
    const TRuleLog log = [&notes](std::string_view) { ++notes; };

    TRestrictionData required;
    required.Required->Add(line);
    TRestrictionData forbidden;
    forbidden.Forbidden->Add(line);
    std::string reason;
    const bool admitted = CheckRestriction(required, "CM,XA", "7095", &reason, addr, log);
    const bool notes1 = notes > 0;
    const bool passed = CheckRestriction(forbidden, "CM,XA", "7095", &reason, addr, log);
    FuzzCheck(notes1 == (notes > 1), "both lists see the same fault");
    if (notes1) FuzzCheck(!admitted && !passed, "a line that cannot be evaluated refuses the node");
    if (TrimBlanks(line).empty()) FuzzCheck(admitted && passed, "an empty line restricts nothing");
    if (!TrimBlanks(line).empty() && ValidRestrictEntry(line, nullptr, TRestrictionScope::Daemon))
        FuzzCheck(!notes1 && admitted != passed, "a valid line is evaluated");

    TStringColl out;
    ExplainRestriction(out, required);
    return 0;
}
