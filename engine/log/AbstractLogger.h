#pragma once
// The logger a line thread, "Cronner" and the daemon each write through: a log line at a
// level, and the list of the programs its owner started and has not yet seen end.

#include <string_view>

class TProcessColl;

class TAbstractLogger {
public:
    virtual ~TAbstractLogger() = default;
    // The owner's running processes; the daemon's logger has none and fails.
    virtual TProcessColl& GetProcessColl() = 0;
    // Formats the text as a line of the given level (FormatLogLine) and writes it where the
    // owner's log goes.
    virtual void Log(int level, std::string_view text) = 0;
};
