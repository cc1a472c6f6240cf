#include "protocols/ProtocolLoop.h"

#include <algorithm>

#include "core/base/xBase.h"

bool RunProtocolPass(TBaseProtocol& protocol, uint32_t maxWaitMs, const std::function<bool()>& giveUp) {
    for (;;) {
        if (protocol.NextStep()) return true;
        if (giveUp && giveUp()) return false;
        // As the line thread does between steps; a link layer runs only then.
        protocol.Port.Flush();
        uint32_t wait = std::min(protocol.WaitTime(), maxWaitMs);
        TWaitHandle handles[2] = {protocol.Port.InputEvent(), protocol.Port.OutEmptyEvent()};
        WaitEvtA(protocol.WantsDrain ? 2 : 1, handles, static_cast<int32_t>(wait), false);
    }
}
