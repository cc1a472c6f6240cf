#pragma once
// Handles as the program passes them around: plain descriptors. Events are eventfds; a wait
// accepts events, process handles (pidfd) and any readable descriptor in one poll.

#include <cstdint>
#include <span>

namespace plat {

using Handle = int;
constexpr Handle InvalidHandle = -1;

constexpr uint32_t WaitObject0 = 0;
constexpr uint32_t WaitTimeout = 258;
constexpr uint32_t WaitFailed = 0xFFFFFFFF;
constexpr int64_t Infinite = -1;

// Creates an event; -1 with errno set on failure. A manual-reset event stays signalled until
// reset; an auto-reset one is consumed by the one waiter that returns.
Handle CreateEventHandle(bool manualReset, bool initialState);
bool SetEventHandle(Handle h);
bool ResetEventHandle(Handle h);
bool IsEventHandle(Handle h);

// Closes any handle of ours (events included); false with errno set on failure.
bool CloseHandle(Handle h);

// Waits until one handle (or, with all, every handle) is signalled. Returns WaitObject0 + the
// lowest signalled index, WaitTimeout, or WaitFailed with errno set. A negative timeout waits
// for ever.
uint32_t WaitForHandles(std::span<const Handle> handles, int64_t timeoutMs, bool all);

} // namespace plat
