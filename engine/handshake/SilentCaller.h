#pragma once
// A TCP/IP caller on the raw EMSI or telnet port that sends nothing a handshake recognises gets
// the EMSI banner again at each T1 of silence and is let go after a few repeats, instead of
// holding one of the few incoming slots for the whole handshake time.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/handshake/SilentCaller.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>

class TMailerThread;

// Repeats of the banner that a caller gets before it is let go.
constexpr uint32_t SilentCallerRepeats = 4;

// The banner went out: the wait for a handshake starts.
void StartSilentCallerWait(TMailerThread& line);
// After a step of the answering wait that left it waiting: repeats the banner when T1 passed,
// lets the caller go after the last repeat, and brings the step back for the next one.
void WatchSilentCaller(TMailerThread& line);
