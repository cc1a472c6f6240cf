/*
 * Wraps the platform's event and wait calls so that a failure ends in GlobalFail and callers need
 * no check of their own. The single, counted and span forms of the wait all funnel into WaitEvtA,
 * which alone converts the timeout and tests for failure. Handles are plain numbers with no owner,
 * so whoever creates one has to hand it to CloseAndZero.
 */
#include "core/Events.h"

#include <cerrno>
#include <climits>

#include "core/GlobalFail.h"
#include "platform/Errors.h"

THandle ClosingEvent = plat::InvalidHandle;
THandle EventsWakeEvent = plat::InvalidHandle;

namespace {

// Reads errno, so it has to run before another call can overwrite it.
uint32_t ErrnoCode() { return plat::WinErrorFromErrno(errno); }

} // namespace

THandle CreateEvtA() {
    // The first argument selects manual reset: false here, true in CreateEvt.
    THandle h = plat::CreateEventHandle(false, false);
    if (h < 0) GlobalFail("CreateEvtA Error %d", ErrnoCode());
    return h;
}

THandle CreateEvt(bool initial) {
    THandle h = plat::CreateEventHandle(true, initial);
    if (h < 0) GlobalFail("CreateEvt Error %d", ErrnoCode());
    return h;
}

void SetEvt(THandle h) {
    if (!plat::SetEventHandle(h)) GlobalFail("SetEvent(%d) Error %d", h, ErrnoCode());
}

void ResetEvt(THandle h) {
    if (!plat::ResetEventHandle(h)) GlobalFail("ResetEvent(%d) Error %d", h, ErrnoCode());
}

bool CloseAndZero(THandle& h) {
    if (h == 0 || h == -1) return false;
    if (!plat::CloseHandle(h)) GlobalFail("CloseHandle(%d) Error %d", h, ErrnoCode());
    // Zeroing the caller's variable makes a second call return false instead of closing a reused
    // number.
    h = 0;
    return true;
}

uint32_t WaitEvtA(int count, const THandle* handles, int32_t timeout, bool all) {
    int64_t ms = (timeout == -1 || timeout == INT_MAX) ? plat::Infinite : timeout;
    uint32_t result = plat::WaitForHandles({handles, static_cast<size_t>(count)}, ms, all);
    if (result == plat::WaitFailed) GlobalFail("WaitEvtA(count=%d) - WaitFailed", count);
    return result;
}

uint32_t WaitEvtCount(int count, const THandle* handles, int32_t timeout) {
    return WaitEvtA(count, handles, timeout, false);
}

uint32_t WaitEvtArr(std::span<const THandle> handles, int32_t timeout) {
    return WaitEvtA(static_cast<int>(handles.size()), handles.data(), timeout, false);
}

uint32_t WaitEvtArrAll(std::span<const THandle> handles, int32_t timeout) {
    return WaitEvtA(static_cast<int>(handles.size()), handles.data(), timeout, true);
}

uint32_t WaitEvt(THandle h, int32_t timeout) { return WaitEvtA(1, &h, timeout, false); }

uint32_t WaitEvtInf(THandle h) { return WaitEvtA(1, &h, INFINITE_WAIT, false); }
