#pragma once
// Runs one protocol pass the way the line thread does, for headless callers (the transfer
// harness, tests): wait for input or the protocol's timer, then step.

#include <cstdint>
#include <functional>

#include "protocols/Protocol.h"

// Steps until NextStep reports the end (true) or giveUp answers true (false). Between steps it
// waits for input, for queued output to drain while the protocol wants that, or for the
// protocol's timer; never less than a tick (or maxWaitMs when that is shorter), so a protocol that waits on
// something else cannot make it spin, and never longer than maxWaitMs, so giveUp is asked at least that
// often.
bool RunProtocolPass(TBaseProtocol& protocol, uint32_t maxWaitMs, const std::function<bool()>& giveUp);
