/*
 * Configures two monitors once and points them at their folders on each Apply. Outbound changes
 * wait in the monitor's own delay, while flag changes pass straight through fmFlags and wait here
 * in flagsSettle_.
 */
#include "core/base/MainFolderMonitors.h"

#include "core/base/Win32Error.h"

// Members initialise in declaration order, so both monitors get their copy of calls before it is
// moved into calls_.
TMainFolderMonitors::TMainFolderMonitors(std::shared_ptr<TMainThreadCalls> calls,
                                         std::function<void()> checkFlagFiles,
                                         std::function<void()> outboundChanged)
    : fmFlags(calls), fmOutBnd(calls), calls_(std::move(calls)), checkFlagFiles_(std::move(checkFlagFiles)) {
    fmFlags.SetFilter({TFileChangeFilter::fnFileName});
    fmFlags.SetMonitorSubtree(false);
    fmFlags.OnChange = [this](TKelvoFolderMonitor&) { FlagsChanged(); };
    fmOutBnd.SetFilter({TFileChangeFilter::fnFileName});
    fmOutBnd.SetMonitorSubtree(true);
    fmOutBnd.SetDelayTime(OutboundDelayMs);
    fmOutBnd.OnChange = [changed = std::move(outboundChanged)](TKelvoFolderMonitor&) {
        if (changed) changed();
    };
}

void TMainFolderMonitors::Apply(const TMainMonitorFolders& folders,
                                const std::function<void(const std::string&)>& onError) {
    auto apply = [&](TKelvoFolderMonitor& monitor, const std::string& folder, bool active) {
        try {
            // The name goes first, so an inactive monitor starts on the new folder; both setters
            // return early when nothing changes.
            monitor.SetFolderName(folder);
            monitor.SetActive(active);
        } catch (const EWin32Error& e) {
            if (onError) onError(e.what());
        }
    };
    apply(fmFlags, folders.Flags, true);
    apply(fmOutBnd, folders.Outbound, folders.QuickScan);
}

void TMainFolderMonitors::FlagsChanged() {
    // Changes while the wait runs are seen by the one check that follows it: it reads the folder.
    if (flagsSettle_) return;
    // Changes at 0 and 300 ms give one check at 500 ms. The timer is cleared before the check, so
    // a later change starts a new wait.
    flagsSettle_ = calls_->StartOneShot(FlagsSettleMs, [this] {
        flagsSettle_.reset();
        if (checkFlagFiles_) checkFlagFiles_();
    });
}
