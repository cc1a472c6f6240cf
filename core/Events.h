#pragma once
// Events and waits over events, process handles and readable descriptors. Every failure of the
// system raises the internal error.

#include <cstdint>
#include <span>

#include "platform/Handles.h"

using THandle = plat::Handle;

constexpr uint32_t WAIT_OBJECT_0 = plat::WaitObject0;
constexpr uint32_t WAIT_TIMEOUT = plat::WaitTimeout;
constexpr int32_t INFINITE_WAIT = -1;

// Manual-reset, set when the main window closes: ends every wait for an external program.
extern THandle ClosingEvent;
// Auto-reset: wakes the "Events" thread after a dialog changed the events.
extern THandle EventsWakeEvent;

[[nodiscard]] THandle CreateEvtA();
[[nodiscard]] THandle CreateEvt(bool initial);
void SetEvt(THandle h);
void ResetEvt(THandle h);
bool CloseAndZero(THandle& h);

// A timeout of -1 or the largest signed 32-bit value waits for ever. Returns WAIT_OBJECT_0 + the
// index signalled, or WAIT_TIMEOUT.
uint32_t WaitEvtA(int count, const THandle* handles, int32_t timeout, bool all);
uint32_t WaitEvtCount(int count, const THandle* handles, int32_t timeout);
uint32_t WaitEvtArr(std::span<const THandle> handles, int32_t timeout);
uint32_t WaitEvtArrAll(std::span<const THandle> handles, int32_t timeout);
uint32_t WaitEvt(THandle h, int32_t timeout);
uint32_t WaitEvtInf(THandle h);
