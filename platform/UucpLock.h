#pragma once
// The UUCP lock file of a serial device ("LCK..name" holding the owner's PID in ASCII), which
// other programs on the same machine (getty, minicom, other mailers) honour as we honour theirs.

#include <sys/types.h>

#include <optional>
#include <string>

namespace plat {

class UucpLock {
public:
    // Takes the lock for the device name (the path below /dev, "/" read as "_"). A lock left by a
    // process that no longer runs is removed and taken; a live one fails with a text naming its
    // PID.
    static std::optional<UucpLock> Take(const std::string& lockDir, const std::string& deviceName,
                                        std::string& error);

    UucpLock(UucpLock&& other) noexcept;
    UucpLock& operator=(UucpLock&& other) noexcept;
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;
    // Removes the file when it still holds our PID.
    ~UucpLock();

    const std::string& Path() const { return path_; }

private:
    explicit UucpLock(std::string path) : path_(std::move(path)) {}
    void Release();

    std::string path_;
};

// The PID written in a lock file; nothing when it holds none.
std::optional<pid_t> UucpLockOwner(const std::string& lockPath);
std::string UucpLockFileName(const std::string& deviceName);

} // namespace plat
