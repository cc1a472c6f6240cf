#pragma once
// Events and waits over events, processes and readable descriptors. Every failure of the
// system raises the internal error. A THandle owns its event: moving it hands the event on, and
// it closes when it goes out of scope or through CloseAndZero.

#include <cstdint>
#include <span>

#include "platform/Handles.h"

using THandle = plat::Event;
using TWaitHandle = plat::WaitHandle;

constexpr uint32_t WAIT_OBJECT_0 = plat::WaitObject0;
constexpr uint32_t WAIT_TIMEOUT = plat::WaitTimeout;
constexpr int32_t INFINITE_WAIT = -1;

// Manual-reset, set when the main window closes: ends every wait for an external program.
extern THandle ClosingEvent;
// Auto-reset: wakes the "Events" thread after a dialog changed the events.
extern THandle EventsWakeEvent;

[[nodiscard]] THandle CreateEvtA();
[[nodiscard]] THandle CreateEvt(bool initial);
void SetEvt(const THandle& h);
void ResetEvt(const THandle& h);
// False for no event (or no descriptor); otherwise closes it and gives true.
bool CloseAndZero(THandle& h);
bool CloseAndZero(plat::UniqueFd& fd);

// A timeout of -1 or the largest signed 32-bit value waits for ever. Returns WAIT_OBJECT_0 + the
// index signalled, or WAIT_TIMEOUT.
uint32_t WaitEvtA(int count, const TWaitHandle* handles, int32_t timeout, bool all);
uint32_t WaitEvtCount(int count, const TWaitHandle* handles, int32_t timeout);
uint32_t WaitEvtArr(std::span<const TWaitHandle> handles, int32_t timeout);
uint32_t WaitEvtArrAll(std::span<const TWaitHandle> handles, int32_t timeout);
uint32_t WaitEvt(TWaitHandle h, int32_t timeout);
uint32_t WaitEvtInf(TWaitHandle h);
