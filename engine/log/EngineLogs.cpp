#include "engine/log/EngineLogs.h"

#include "config/imports/ImportLog.h"
#include "config/nodelist/NodeLookup.h"
#include "config/rules/RuleLog.h"
#include "core/text/PathUtil.h"
#include "engine/log/LogContainer.h"

void StartEngineLogs(const std::string& logsDir) {
    OpenPollsLog(MakeFullPath(logsDir, "polls.log"));
    SetImportLog([](std::string_view text) { PollsLog(text); });
    SetNodelistLogger([](const std::string& text) { PollsLog(text); });
    SetConfigLog([](std::string_view text) { PollsLog(text); });
}

void StopEngineLogs() {
    SetConfigLog({});
    SetNodelistLogger({});
    SetImportLog({});
    ClosePollsLog();
}
