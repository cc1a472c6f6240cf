#pragma once
// The logger of "Cronner": its lines go to cronapps.log. A line that finds the file locked (an
// editor, a backup) waits in a program-wide list and is written, in order, before the next line
// that gets the file open.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/log/AbstractLogger.h"
#include "platform/File.h"

class TProcessColl;

// The most lines that wait for their files; past it the oldest waiting line is dropped.
constexpr size_t MaxWaitingLogLines = 256;

class TCronThreadLogger : public TAbstractLogger {
public:
    TCronThreadLogger(TProcessColl& processes, std::string fileName);

    TProcessColl& GetProcessColl() override { return processes_; }
    void Log(int level, std::string_view text) override;

private:
    TProcessColl& processes_;
    const std::string fileName_;
    plat::File file_;
};

// The lines still waiting for their files.
size_t WaitingLogLineCount();
