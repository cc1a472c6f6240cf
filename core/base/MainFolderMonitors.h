#pragma once
// The main window's two folder monitors: the flags folder, whose flag files are checked half a
// second after a name changes in it, and the outbound tree, whose polls are recomputed ten
// seconds after the first change when quick scan is on.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/base/FolderMonitor.h"

struct TMainMonitorFolders {
    std::string Flags;
    std::string Outbound;
    bool QuickScan = false;
};

class TMainFolderMonitors {
public:
    // Lets a flag file's writer finish before the check reads it.
    static constexpr uint32_t FlagsSettleMs = 500;
    static constexpr uint32_t OutboundDelayMs = 10000;

    TMainFolderMonitors(std::shared_ptr<TMainThreadCalls> calls, std::function<void()> checkFlagFiles,
                        std::function<void()> outboundChanged);

    // At window creation and after every reload of the settings; a folder set again as it was
    // keeps its watch. A folder that cannot be watched is reported to onError and leaves the
    // other monitor alone.
    void Apply(const TMainMonitorFolders& folders, const std::function<void(const std::string&)>& onError);

    TKelvoFolderMonitor fmFlags;
    TKelvoFolderMonitor fmOutBnd;

private:
    void FlagsChanged();

    std::shared_ptr<TMainThreadCalls> calls_;
    std::function<void()> checkFlagFiles_;
    std::unique_ptr<TOneShotTimer> flagsSettle_;
};
