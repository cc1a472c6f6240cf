#include "protocols/ProtocolLoop.h"

#include <algorithm>

#include "core/base/xBase.h"

namespace {

// A timer that has run out and that the protocol leaves as it is (it waits for something else)
// gives a wait of 0: stepping again at once would spin, so no wait is shorter than the tick the
// timers count in.
constexpr uint32_t ShortestWaitMs = 50;

} // namespace

bool RunProtocolPass(TBaseProtocol& protocol, uint32_t maxWaitMs, const std::function<bool()>& giveUp) {
    for (;;) {
        if (protocol.NextStep()) return true;
        if (giveUp && giveUp()) return false;
        // As the line thread does between steps; a link layer runs only then.
        protocol.Port.Flush();
        uint32_t wait = std::clamp(protocol.WaitTime(), std::min(ShortestWaitMs, maxWaitMs), maxWaitMs);
        // A device port's output-empty event stays set while nothing is queued: it says that output
        // drained only while some waits to leave.
        const bool drain = protocol.WantsDrain && protocol.Port.OutUsed() > 0;
        TWaitHandle handles[2] = {protocol.Port.InputEvent(), protocol.Port.OutEmptyEvent()};
        WaitEvtA(drain ? 2 : 1, handles, static_cast<int32_t>(wait), false);
    }
}
