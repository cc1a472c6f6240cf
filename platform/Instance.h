#pragma once
// The single-instance guard: an flock'ed lock file stands for the mutex, a Unix-domain socket
// for the activation event. Both live in a per-user run-time directory of mode 0700:
// $KELVO_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/kelvo-$UID, else $HOME/.cache/kelvo-run.
// /tmp is never used: any local user could make the directory there first.

#include <string>

#include "platform/Handles.h"
#include "platform/UniqueFd.h"

namespace plat {

// Made when missing (through mkdtemp and a rename, so it is never seen with another mode); empty
// with why set when it cannot be made or cannot be trusted (another owner, open to others, not a
// plain directory).
std::string RuntimeDir(std::string& why);

enum class InstanceLockResult { Acquired, HeldElsewhere, Failed };

// The held lock: its locked file's descriptor, released when it goes or by Release. Moving it
// hands the lock on.
class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(InstanceLock&& other) noexcept = default;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { Release(); }

    [[nodiscard]] bool Held() const { return fd_.valid(); }
    void Release();

private:
    friend InstanceLockResult AcquireInstanceLock(const std::string& name, InstanceLock& lock,
                                                  std::string& why);

    UniqueFd fd_;
};

// Takes the lock named name into lock (a lock it held before is released first). Failed sets why.
InstanceLockResult AcquireInstanceLock(const std::string& name, InstanceLock& lock, std::string& why);
void ReleaseInstanceLock(InstanceLock& lock);
// Whether this process holds the lock through any InstanceLock.
bool InstanceLockHeld();

// Listens for activations; invalid on failure. The socket is replaced when stale only while this
// process holds the instance lock, so a second copy started with "-NEW" never takes over the
// first one's socket.
UniqueFd ListenActivation(const std::string& name);
// Accepts one pending activation; true only for a peer of our own uid. Any payload is ignored.
bool AcceptActivation(Handle listener);
// Signals the listening instance; false when none listens.
bool SignalActivation(const std::string& name);

} // namespace plat
