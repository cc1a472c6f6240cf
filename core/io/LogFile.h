#pragma once
// Log files: opened for appending (directories created as needed), one line at a time with CR LF,
// closed after each line unless the start-up option keeps log files open.

#include <string>
#include <string_view>

#include "platform/File.h"

// The start-up option "keep log files open" (set by start-up, read by every log writer).
void SetKeepLogFilesOpen(bool keep);
bool KeepLogFilesOpen();

// Opens name for appending into handle when it is not open. A handle that is open while the
// option is off is an internal error. True when the handle is open; on failure it stays closed
// and the system error is the thread's last error.
bool OpenLogFile(const std::string& name, plat::File& handle);
// Writes line and CR LF, then closes the handle unless the option is on. True when all was written.
bool WriteLogLine(std::string_view line, plat::File& handle);
