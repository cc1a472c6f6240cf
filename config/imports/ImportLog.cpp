#include "config/imports/ImportLog.h"

#include <mutex>
#include <utility>

namespace {

std::mutex logLock;
TRuleLog importLog;

} // namespace

void SetImportLog(TRuleLog log) {
    std::lock_guard lock(logLock);
    importLog = std::move(log);
}

void LogImportNote(std::string_view text) {
    TRuleLog log;
    {
        std::lock_guard lock(logLock);
        log = importLog;
    }
    LogRuleNote(log, text);
}
