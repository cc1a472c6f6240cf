#pragma once
// The writer of the poll manager's log (polls.log) and the daemon's (ipdaemon.log): every line
// goes to its file and, as a copy, to the main window's log view.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/File.h"

class TLogContainer {
public:
    // kind: 1 the poll manager, 2 the daemon; it is also the level of the lines FormatLine makes.
    TLogContainer(int kind, std::string fileName, uint32_t windowMsg);

    const std::string& FileName() const { return fileName_; }
    // FormatLogLine at the container's kind, named "PollMgr".
    std::string FormatLine(std::string_view text) const;
    // Posts a copy to the main window, then appends the line to the file.
    void WriteLine(const std::string& line);
    // FormatLine, then WriteLine.
    void LogStr(std::string_view text);

private:
    const int kind_;
    const std::string fileName_;
    const uint32_t windowMsg_;
    std::mutex lock_;
    plat::File file_;
};

// The poll manager's log: the polls list makes it at start-up (polls.log in the logs directory,
// message 5168) and closes it at shutdown.
void OpenPollsLog(const std::string& fileName);
void ClosePollsLog();
// A line in the poll manager's log. While it is not open the line goes to stderr, so nothing
// reported at start-up or shutdown is lost unseen.
void PollsLog(std::string_view text);
// A line already formatted (a line thread's own, under its name).
void PollsLogLine(const std::string& line);
