/*
 * Keeps the one hook through which the imports' notes reach their log.
 */
#include "config/imports/ImportLog.h"

#include <utility>

namespace {

TRuleLogHook importLog;

} // namespace

void SetImportLog(TRuleLog log) {
    importLog.Set(std::move(log));
}

void LogImportNote(std::string_view text) {
    importLog.Note(text);
}
