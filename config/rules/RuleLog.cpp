/*
 * Escapes a note and passes it to the given log function or, without one, to stderr; the
 * configuration notes go through a single shared hook guarded by a mutex.
 */
#include "config/rules/RuleLog.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "core/text/Escapes.h"

namespace {

TRuleLogHook configLog;

} // namespace

void LogRuleNote(const TRuleLog& log, std::string_view text) {
    std::string safe = EscapeControlChars(text);
    if (log) {
        log(safe);
        return;
    }
    std::fputs((safe + "\n").c_str(), stderr);
}

void TRuleLogHook::Set(TRuleLog log) {
    std::lock_guard lock(lock_);
    log_ = std::move(log);
}

void TRuleLogHook::Note(std::string_view text) const {
    TRuleLog log;
    {
        std::lock_guard lock(lock_);
        // The function is copied under the lock and called after its release, so it may itself set
        // a log or write a note without deadlock.
        log = log_;
    }
    LogRuleNote(log, text);
}

void SetConfigLog(TRuleLog log) {
    configLog.Set(std::move(log));
}

void LogConfigNote(std::string_view text) {
    configLog.Note(text);
}
