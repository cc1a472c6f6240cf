#pragma once
// The log of one line: lines gather as pending text between two steps and are flushed to the
// line's log file and to the window's copy after each step. While the file cannot be opened
// the lines wait in a backlog, written before the next lines once it opens.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/line/LineLog.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/File.h"

// Longest window copy before it is cleared and marked truncated.
constexpr size_t WindowLogLimit = 16384;
// The backlog keeps at most this much; older whole lines go first.
constexpr size_t LineLogBacklogLimit = 1 << 20;
// Failed opens of line logs at line start that are only counted; the next disables the log.
constexpr int LineLogFailuresTolerated = 11;

class TLineLog {
public:
    TLineLog() = default;
    TLineLog(const TLineLog&) = delete;
    TLineLog& operator=(const TLineLog&) = delete;

    // Takes the resolved file name (empty: no log file). False when the open failed at start
    // after the program's tolerated failures: the line then writes no file, and the caller logs
    // the system error.
    [[nodiscard]] bool Open(const std::string& fileName);
    // A formatted line with its CR LF.
    void Append(std::string_view text) { pending_.append(text); }
    void Flush();
    // Closes the file when it is kept open.
    void Close();

    [[nodiscard]] bool WritesFile() const { return writesFile_; }
    [[nodiscard]] const std::string& FileName() const { return fileName_; }
    [[nodiscard]] const std::string& Backlog() const { return backlog_; }
    [[nodiscard]] bool HasPending() const { return !pending_.empty(); }

    // The window's copy: the text and whether it was cleared once it grew too long.
    struct TWindowCopy {
        std::string Text;
        bool Truncated = false;
    };
    [[nodiscard]] TWindowCopy WindowCopy() const;

private:
    void KeepInBacklog();

    std::string fileName_;
    bool writesFile_ = false;
    plat::File file_;
    std::string pending_;
    std::string backlog_;
    mutable std::mutex windowLock_;
    std::string windowText_;
    bool truncated_ = false;
};

// The failed opens counted so far in the program; Reset for tests.
int LineLogOpenFailures();
void ResetLineLogOpenFailures();
