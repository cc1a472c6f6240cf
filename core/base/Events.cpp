/*
 * Creates, signals, closes and waits on events, turning a failure of the platform into the
 * internal error. Events are owning objects that callers pass by reference, while the waits take
 * TWaitHandle values. The wait variants differ only in how they supply the handles and whether all
 * must be signalled; WaitEvtA does the work for them.
 */
#include "core/base/Events.h"

#include <cerrno>
#include <climits>

#include "core/text/GlobalFail.h"
#include "platform/Errors.h"

// Both hold no event until BaseInit assigns them; CloseAndZero just returns false for one that is
// still empty.
THandle ClosingEvent;
THandle EventsWakeEvent;

namespace {

uint32_t ErrnoCode() {
    // errno must still be that of the failed call, so nothing may come between the two.
    return plat::WinErrorFromErrno(errno);
}

} // namespace

THandle CreateEvtA() {
    THandle h = plat::Event::Create(plat::EventReset::Auto, false);
    if (!h) GlobalFail("CreateEvtA Error %d", ErrnoCode());
    return h;
}

THandle CreateEvt(bool initial) {
    THandle h = plat::Event::Create(plat::EventReset::Manual, initial);
    if (!h) GlobalFail("CreateEvt Error %d", ErrnoCode());
    return h;
}

void SetEvt(const THandle& h) {
    if (!h.Set()) GlobalFail("SetEvent(%d) Error %d", h.Descriptor(), ErrnoCode());
}

void ResetEvt(const THandle& h) {
    if (!h.Reset()) GlobalFail("ResetEvent(%d) Error %d", h.Descriptor(), ErrnoCode());
}

bool CloseAndZero(THandle& h) {
    if (!h) return false;
    // Taken before the close, because the message needs the number afterwards.
    int fd = h.Descriptor();
    if (!h.Close()) GlobalFail("CloseHandle(%d) Error %d", fd, ErrnoCode());
    return true;
}

bool CloseAndZero(plat::UniqueFd& fd) {
    if (!fd) return false;
    const int n = fd.get();
    if (!plat::CloseHandle(fd)) GlobalFail("CloseHandle(%d) Error %d", n, ErrnoCode());
    return true;
}

uint32_t WaitEvtA(int count, const TWaitHandle* handles, int32_t timeout, bool all) {
    // Both spellings of an endless wait become plat::Infinite; other values pass through as they
    // are.
    int64_t ms = (timeout == -1 || timeout == INT_MAX) ? plat::Infinite : timeout;
    uint32_t result = plat::WaitForHandles({handles, static_cast<size_t>(count)}, ms, all);
    // A timeout is not a failure and is returned for the caller to test.
    if (result == plat::WaitFailed) GlobalFail("WaitEvtA(count=%d) - WaitFailed", count);
    return result;
}

uint32_t WaitEvtCount(int count, const TWaitHandle* handles, int32_t timeout) {
    return WaitEvtA(count, handles, timeout, false);
}

uint32_t WaitEvtArr(std::span<const TWaitHandle> handles, int32_t timeout) {
    return WaitEvtA(static_cast<int>(handles.size()), handles.data(), timeout, false);
}

uint32_t WaitEvtArrAll(std::span<const TWaitHandle> handles, int32_t timeout) {
    // With all set, the wait ends when each handle is signalled, not at the first one.
    return WaitEvtA(static_cast<int>(handles.size()), handles.data(), timeout, true);
}

uint32_t WaitEvt(TWaitHandle h, int32_t timeout) {
    // The parameter serves as an array of one and outlives the wait.
    return WaitEvtA(1, &h, timeout, false);
}

uint32_t WaitEvtInf(TWaitHandle h) {
    return WaitEvtA(1, &h, INFINITE_WAIT, false);
}
