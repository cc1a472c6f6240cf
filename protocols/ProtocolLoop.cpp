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
        // A protocol asks for drain wake-ups only while room in the output is all it waits for,
        // so output that drained before this wait (the output thread takes the whole buffer at
        // once) has it step again at once instead of waiting for input.
        const bool drain = protocol.WantsDrain;
        TWaitHandle handles[2] = {protocol.Port.InputEvent(), protocol.Port.OutEmptyEvent()};
        WaitEvtA(drain ? 2 : 1, handles, static_cast<int32_t>(wait), false);
    }
}
