#pragma once
// Where the imports write what they report: the polls log once the engine sets it; without it
// the lines go to stderr, so a skipped file or line is never silent.

#include <string_view>

#include "config/rules/RuleLog.h"

void SetImportLog(TRuleLog log);
// Control characters of the text are escaped first.
void LogImportNote(std::string_view text);
