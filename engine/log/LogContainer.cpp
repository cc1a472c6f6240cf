/*
 * Sends each log line to a window message and to a file, and keeps one shared container for the
 * polls log. PollsLog and PollsLogLine copy the shared pointer under pollsLogLock and write after
 * releasing it. A slow write therefore does not block opening or closing, and a container being
 * closed lives until its last writer is done.
 */
#include "engine/log/LogContainer.h"

#include <cstdio>
#include <utility>

#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/io/LogFile.h"
#include "engine/log/LogLine.h"
#include "engine/log/StringHolder.h"

namespace {

constexpr std::string_view PollMgrName = "PollMgr";
constexpr int PollMgrKind = 1;

std::mutex pollsLogLock;
std::shared_ptr<TLogContainer> pollsLog;

} // namespace

TLogContainer::TLogContainer(int kind, std::string fileName, uint32_t windowMsg)
    : kind_(kind), fileName_(std::move(fileName)), windowMsg_(windowMsg) {}

std::string TLogContainer::FormatLine(std::string_view text) const {
    return FormatLogLine(kind_, text, PollMgrName);
}

void TLogContainer::WriteLine(const std::string& line) {
    // Posted outside the lock and before the file is tried: the window gets the line even when the
    // file does not open, and with several threads its order can differ from the file's.
    PostMainMsgObj(windowMsg_, std::make_unique<TStringHolder>(line));
    std::lock_guard guard(lock_);
    if (OpenLogFile(fileName_, file_)) (void)WriteLogLine(line, file_);
}

void TLogContainer::LogStr(std::string_view text) {
    WriteLine(FormatLine(text));
}

void OpenPollsLog(const std::string& fileName) {
    auto log = std::make_shared<TLogContainer>(PollMgrKind, fileName, WM_POLLS_LOG_LINE);
    std::lock_guard guard(pollsLogLock);
    pollsLog = std::move(log);
}

void ClosePollsLog() {
    // Declared before the guard, so it is destroyed after the unlock and the container is not torn
    // down under pollsLogLock.
    std::shared_ptr<TLogContainer> log;
    std::lock_guard guard(pollsLogLock);
    log.swap(pollsLog);
}

void PollsLog(std::string_view text) {
    std::shared_ptr<TLogContainer> log;
    {
        std::lock_guard guard(pollsLogLock);
        log = pollsLog;
    }
    if (log) {
        log->LogStr(text);
        return;
    }
    std::fputs((FormatLogLine(PollMgrKind, text, PollMgrName) + "\n").c_str(), stderr);
}

void PollsLogLine(const std::string& line) {
    std::shared_ptr<TLogContainer> log;
    {
        std::lock_guard guard(pollsLogLock);
        log = pollsLog;
    }
    if (log)
        log->WriteLine(line);
    else
        std::fputs((line + "\n").c_str(), stderr);
}
