#include "config/rules/RuleLog.h"

#include <cstdio>
#include <string>

#include "core/text/xText.h"

namespace {

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < ' ' || u == 0x7F)
            out += Format("\\x%.2X", static_cast<unsigned>(u));
        else
            out += c;
    }
    return out;
}

} // namespace

void LogRuleNote(const TRuleLog& log, std::string_view text) {
    std::string safe = EscapeControls(text);
    if (log) {
        log(safe);
        return;
    }
    std::fputs((safe + "\n").c_str(), stderr);
}
