#include "config/rules/RuleLog.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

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

std::mutex configLogLock;
TRuleLog configLog;

} // namespace

void LogRuleNote(const TRuleLog& log, std::string_view text) {
    std::string safe = EscapeControls(text);
    if (log) {
        log(safe);
        return;
    }
    std::fputs((safe + "\n").c_str(), stderr);
}

void SetConfigLog(TRuleLog log) {
    std::lock_guard lock(configLogLock);
    configLog = std::move(log);
}

void LogConfigNote(std::string_view text) {
    TRuleLog log;
    {
        std::lock_guard lock(configLogLock);
        log = configLog;
    }
    LogRuleNote(log, text);
}
