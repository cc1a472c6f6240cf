#include "engine/log/EngineLogs.h"

#include "config/imports/ImportLog.h"
#include "config/nodelist/NodeLookup.h"
#include "config/rules/RuleLog.h"
#include "core/base/NoticeOnStderr.h"
#include "core/io/LogFile.h"
#include "core/text/Format.h"
#include "core/text/PathUtil.h"
#include "engine/log/LogContainer.h"
#include "platform/Errors.h"
#include "platform/File.h"

namespace {

// Every log is opened at each line and a failed open is silent: a logs directory that cannot be
// written is said once, here, or the program would run on without a trace.
void ReportUnwritableLogs(const std::string& logsDir) {
    plat::File probe;
    if (OpenLogFile(MakeFullPath(logsDir, "polls.log"), probe)) return;
    const std::string text =
        Format("The logs directory %s cannot be written (%s): the program runs without its logs", logsDir,
               plat::SystemErrorText(plat::LastError()));
    ShowNoticeAndStderr(text);
}

} // namespace

void StartEngineLogs(const std::string& logsDir) {
    ReportUnwritableLogs(logsDir);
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
