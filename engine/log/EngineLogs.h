#pragma once
// The engine's logs at start-up: the poll manager's log opens, and what the imports, the
// nodelist reader and compiler and the configuration layer report goes there (and so to the
// polls view) instead of to stderr.

#include <string>

// logsDir: the [Paths] Logs directory, which holds polls.log.
void StartEngineLogs(const std::string& logsDir);
// The reports go back to stderr; the poll manager's log closes.
void StopEngineLogs();
