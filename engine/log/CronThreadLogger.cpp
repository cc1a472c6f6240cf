/*
 * Log first retries the waiting lines of its own file, then writes the new line or queues it
 * behind them. The list is shared by the loggers, and one lock covers the whole pass, file writes
 * included, so two loggers cannot mix their retries.
 */
#include "engine/log/CronThreadLogger.h"

#include <deque>
#include <mutex>
#include <utility>

#include "core/io/LogFile.h"
#include "core/text/StrUtil.h"
#include "engine/log/LogLine.h"

namespace {

struct TWaitingLine {
    std::string File;
    std::string Line;
};

std::mutex waitingLock;
std::deque<TWaitingLine> waiting;

// Compared without case, so loggers that spell one path differently still share its waiting lines.
bool SameFile(const std::string& a, const std::string& b) {
    return UpperCase(a) == UpperCase(b);
}

// Under waitingLock.
void Wait(const std::string& file, std::string line) {
    // The limit counts the lines of all files together, so the one dropped may belong to another
    // file.
    if (waiting.size() >= MaxWaitingLogLines) waiting.pop_front();
    waiting.push_back({file, std::move(line)});
}

} // namespace

TCronThreadLogger::TCronThreadLogger(TProcessColl& processes, std::string fileName)
    : processes_(processes), fileName_(std::move(fileName)) {}

void TCronThreadLogger::Log(int level, std::string_view text) {
    std::string line = FormatLogLine(level, text, "Cron");
    std::lock_guard guard(waitingLock);
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (!SameFile(it->File, fileName_)) {
            ++it;
            continue;
        }
        if (!OpenLogFile(fileName_, file_)) break;
        (void)WriteLogLine(it->Line, file_);
        it = waiting.erase(it);
    }
    if (OpenLogFile(fileName_, file_))
        (void)WriteLogLine(line, file_);
    else
        Wait(fileName_, std::move(line));
}

size_t WaitingLogLineCount() {
    std::lock_guard guard(waitingLock);
    return waiting.size();
}
