/*
 * The setters for folder, filter and depth store the value and go through Restart, which drops the
 * old worker and creates a new one, so a worker runs with the settings it was created with. A
 * worker's change enters ThreadChange, which either raises OnChange at once or starts a one-shot
 * timer whose end raises it. thread_ alone says whether the monitor is active, and delayTimer_
 * alone says whether a change is pending.
 */
#include "core/base/FolderMonitor.h"

#include "platform/DirectoryCalls.h"
#include "platform/DirectoryWatch.h"

TFileChangeFilters::TFileChangeFilters(std::initializer_list<TFileChangeFilter> members) {
    for (TFileChangeFilter m : members) bits_ |= 1u << static_cast<int>(m);
}

uint32_t TFileChangeFilters::NotifyFlags() const {
    // Indexed by enumerator value, so the order must match TFileChangeFilter: {fnFileName, fnSize}
    // gives bits 1 + 8 = 9, which picks flags[0] and flags[3].
    static constexpr uint32_t flags[] = {plat::NotifyFileName, plat::NotifyDirName,   plat::NotifyAttributes,
                                         plat::NotifySize,     plat::NotifyLastWrite, plat::NotifyLastAccess,
                                         plat::NotifyCreation, plat::NotifySecurity};
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i)
        if ((bits_ >> i) & 1u) result |= flags[i];
    return result;
}

TKelvoFolderMonitor::TKelvoFolderMonitor(std::shared_ptr<TMainThreadCalls> calls)
    : calls_(std::move(calls)) {}

TKelvoFolderMonitor::~TKelvoFolderMonitor() {
    // Cleared first, so that a change arriving during the teardown cannot reach the owner's
    // handler.
    OnChange = nullptr;
    StopThread();
    delayTimer_.reset();
}

void TKelvoFolderMonitor::SetActive(bool value) {
    if (loading_) {
        activateWhenLoaded_ = value;
        return;
    }
    if (value != Active()) Restart(value);
}

void TKelvoFolderMonitor::Loaded() {
    loading_ = false;
    if (activateWhenLoaded_) Restart(true);
}

uint32_t TKelvoFolderMonitor::DelayTime() const {
    return delayTimer_ ? delayTimer_->Interval() : delayTime_;
}

void TKelvoFolderMonitor::SetDelayTime(uint32_t value) {
    if (delayTimer_) {
        if (value != 0)
            delayTimer_->SetInterval(value);
        else
            delayTimer_.reset();
    }
    delayTime_ = value;
}

void TKelvoFolderMonitor::SetFilter(const TFileChangeFilters& value) {
    if (value == filter_) return;
    const TFileChangeFilters old = filter_;
    const bool wasActive = Active();
    filter_ = value;
    try {
        Restart(wasActive);
    } catch (...) {
        filter_ = old;
        if (wasActive) {
            try {
                Restart(true);
            } catch (...) {
                // The error of the new filter is the one to report.
            }
        }
        // Rethrows the first error; the inner handler has already finished with its own.
        throw;
    }
}

void TKelvoFolderMonitor::SetFolderName(const std::string& value) {
    if (value == folderName_) return;
    folderName_ = value;
    Restart(Active());
}

void TKelvoFolderMonitor::SetMonitorSubtree(bool value) {
    if (value == monitorSubtree_) return;
    monitorSubtree_ = value;
    Restart(Active());
}

void TKelvoFolderMonitor::Restart(bool activate) {
    // Stopping first means that an exception from CreateNotifyThread leaves thread_ null, so
    // Active() is false.
    StopThread();
    if (!activate || plat::DirectoryState(folderName_) != 1) return;
    thread_ = CreateNotifyThread(calls_, folderName_, monitorSubtree_, filter_.NotifyFlags());
    if (thread_) thread_->SetCallback([this] { ThreadChange(); });
}

void TKelvoFolderMonitor::StopThread() {
    if (!thread_) return;
    // Detached before the stop, because the callback captures this.
    thread_->SetCallback(nullptr);
    thread_->Stop();
    thread_.reset();
}

void TKelvoFolderMonitor::ThreadChange() {
    if (delayTime_ == 0) {
        Change();
        return;
    }
    if (!delayTimer_) delayTimer_ = calls_->StartOneShot(delayTime_, [this] { DelayEnded(); });
}

void TKelvoFolderMonitor::DelayEnded() {
    // Freed before the event, so a change reported from then on can start a new delay.
    delayTimer_.reset();
    Change();
}

void TKelvoFolderMonitor::Change() {
    if (OnChange) OnChange(*this);
}
