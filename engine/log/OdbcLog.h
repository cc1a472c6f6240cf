#pragma once
// The ODBC log: when the registry switch asks for it, every log line also becomes a row of the
// table LogStrings in the data source "KelvoLog", written by the thread "ODBC Logger". Producers
// only queue; ODBC failures go to odbcerr.log, and logging goes on without the database.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct TOdbcLogSettings {
    std::string Library = "libodbc.so.2";
    std::string DataSource = "KelvoLog";
};

// Creates and starts the thread (one program-wide) and hangs OdbcLogWrite on the log-line tap.
void StartOdbcLog(const TOdbcLogSettings& settings = {});
// Names the error log and waits until the first connection attempt is done; a thread that gave
// up is waited for and freed. True when the thread still runs.
bool SetOdbcErrorFile(const std::string& fileName);
// Queues a row and wakes the thread; nothing when the thread does not exist or has stopped.
void OdbcLogWrite(std::string_view logger, char tag, uint32_t time, std::string_view message);
// Asks the thread to end, waits for it and frees it; a failure of the ending goes to the error
// log and the shutdown goes on.
void StopOdbcLog();

// The rows waiting for the thread (tests).
size_t OdbcQueuedCount();
