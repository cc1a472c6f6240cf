#pragma once
// A non-visual component that reports changes in a folder, optionally with its subfolders, as
// OnChange on the main thread, optionally coalesced over a delay: the first change starts a
// one-shot delay, the changes during it are absorbed, and OnChange fires once when it ends.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/base/MainThreadCalls.h"
#include "core/base/NotifyThread.h"

enum class TFileChangeFilter : uint8_t {
    fnFileName,
    fnDirName,
    fnAttributes,
    fnSize,
    fnLastWrite,
    fnLastAccess,
    fnCreation,
    fnSecurity,
};

class TFileChangeFilters {
public:
    TFileChangeFilters() = default;
    TFileChangeFilters(std::initializer_list<TFileChangeFilter> members);

    [[nodiscard]] bool Contains(TFileChangeFilter member) const {
        return (bits_ >> static_cast<int>(member)) & 1u;
    }
    // The notification flags of the members.
    [[nodiscard]] uint32_t NotifyFlags() const;
    bool operator==(const TFileChangeFilters&) const = default;

private:
    uint32_t bits_ = 0;
};

class TKelvoFolderMonitor {
public:
    using TNotifyEvent = std::function<void(TKelvoFolderMonitor&)>;

    explicit TKelvoFolderMonitor(std::shared_ptr<TMainThreadCalls> calls);
    virtual ~TKelvoFolderMonitor();
    TKelvoFolderMonitor(const TKelvoFolderMonitor&) = delete;
    TKelvoFolderMonitor& operator=(const TKelvoFolderMonitor&) = delete;

    // True exactly while a worker exists, also one that ended by an error.
    [[nodiscard]] bool Active() const { return thread_ != nullptr; }
    // The setters that may activate raise EWin32Error for a folder that exists but cannot be
    // watched; a missing folder leaves the monitor inactive without an error.
    void SetActive(bool value);
    // Milliseconds; the running delay's interval while there is one.
    [[nodiscard]] uint32_t DelayTime() const;
    // While a delay runs, a new value restarts it with that interval and 0 cancels the pending
    // change.
    void SetDelayTime(uint32_t value);
    [[nodiscard]] const TFileChangeFilters& Filter() const { return filter_; }
    // A filter that raises is undone: the old one is put back (and watched again when the monitor
    // was active), and the error passed on.
    void SetFilter(const TFileChangeFilters& value);
    [[nodiscard]] const std::string& FolderName() const { return folderName_; }
    void SetFolderName(const std::string& value);
    [[nodiscard]] bool MonitorSubtree() const { return monitorSubtree_; }
    void SetMonitorSubtree(bool value);

    TNotifyEvent OnChange;

    // While the owner sets the properties up, Active only remembers to activate at Loaded.
    void BeginLoading() { loading_ = true; }
    void Loaded();

    // Stops the worker; with activate, watches FolderName again when it is an existing directory.
    virtual void Restart(bool activate);

private:
    void StopThread();
    void ThreadChange();
    void DelayEnded();
    void Change();

    std::shared_ptr<TMainThreadCalls> calls_;
    bool loading_ = false;
    bool activateWhenLoaded_ = false;
    uint32_t delayTime_ = 0;
    TFileChangeFilters filter_{TFileChangeFilter::fnFileName, TFileChangeFilter::fnDirName,
                               TFileChangeFilter::fnSize, TFileChangeFilter::fnLastWrite};
    std::string folderName_;
    bool monitorSubtree_ = true;
    std::unique_ptr<TNotifyThread> thread_;
    std::unique_ptr<TOneShotTimer> delayTimer_;
};
