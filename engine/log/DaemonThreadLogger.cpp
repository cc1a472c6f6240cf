/*
 * Formats each line and hands it on under one lock, so this logger's lines reach the container in
 * the order they were stamped.
 */
#include "engine/log/DaemonThreadLogger.h"

#include "core/text/GlobalFail.h"
#include "engine/log/LogContainer.h"
#include "engine/log/LogLine.h"

TProcessColl& TDaemonThreadLogger::GetProcessColl() {
    GlobalFail("TDaemonThreadLogger.GetProcessColl");
}

void TDaemonThreadLogger::Log(int level, std::string_view text) {
    std::lock_guard guard(lock_);
    container_.WriteLine(FormatLogLine(level, text, "Daemon"));
}
