#pragma once
// Log files: opened for appending (directories created as needed), one line at a time with CR LF,
// closed after each line unless the start-up option keeps log files open.

#include <string>
#include <string_view>

#include "platform/Handles.h"

// The start-up option "keep log files open" (set by start-up, read by every log writer).
void SetKeepLogFilesOpen(bool keep);
bool KeepLogFilesOpen();

// Opens name for appending when handle is not open (-1). A handle that is open while the
// option is off is an internal error. True when the handle is valid; on failure the handle is
// -1 and the system error is the thread's last error.
bool OpenLogFile(const std::string& name, plat::Handle& handle);
// Writes line and CR LF, then closes the handle unless the option is on. True when all was written.
bool WriteLogLine(std::string_view line, plat::Handle& handle);
