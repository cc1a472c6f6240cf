#pragma once
// The single-instance guard: an flock'ed lock file stands for the mutex, a Unix-domain socket
// for the activation event. Both live in the per-user run-time directory
// (${KELVO_RUNTIME_DIR:-${XDG_RUNTIME_DIR:-/tmp}/kelvo-$UID}, mode 0700).

#include <string>

#include "platform/Handles.h"

namespace plat {

std::string RuntimeDir();

enum class InstanceLockResult { Acquired, HeldElsewhere, Failed };

// Takes the lock named name; the descriptor is kept in lockFd while held.
InstanceLockResult AcquireInstanceLock(const std::string& name, Handle& lockFd);
void ReleaseInstanceLock(Handle& lockFd);
bool InstanceLockHeld();

// Listens for activations. The socket is replaced when stale only while this process holds the
// instance lock, so a second copy started with "-NEW" never takes over the first one's socket.
Handle ListenActivation(const std::string& name);
// Accepts one pending activation; true only for a peer of our own uid. Any payload is ignored.
bool AcceptActivation(Handle listener);
// Signals the listening instance; false when none listens.
bool SignalActivation(const std::string& name);

} // namespace plat
