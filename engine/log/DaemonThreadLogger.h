#pragma once
// The logger of the TCP/IP daemon's threads: lines named "Daemon" in the daemon's log
// container (ipdaemon.log and the daemon view). The daemon keeps no programs of its own.

#include <mutex>
#include <string_view>

#include "engine/log/AbstractLogger.h"

class TLogContainer;

class TDaemonThreadLogger : public TAbstractLogger {
public:
    explicit TDaemonThreadLogger(TLogContainer& container) : container_(container) {}

    // The daemon's programs run under their poll threads' own lists: asking here is an internal error.
    TProcessColl& GetProcessColl() override;
    void Log(int level, std::string_view text) override;

private:
    TLogContainer& container_;
    std::mutex lock_;
};
