/*
 * Tries again to place received files that are complete but still in the store, and starts the
 * programs meant for them. The walk runs under the list's lock and starts the immediate programs
 * file by file, while the names are gathered by sender. The deferred programs start after the lock
 * is released, with one call for each sender. The caller must keep the timer between calls, since
 * it spaces the walks.
 */
#include "engine/traffic/TossBwz.h"

#include <map>
#include <string>
#include <vector>

#include "config/inbound/BadWazoo.h"
#include "config/inbound/MoveSafe.h"
#include "config/records/CfgContainer.h"
#include "config/records/CfgLock.h"
#include "config/records/MiscRecs.h"
#include "core/text/Format.h"
#include "engine/outbound/Outbound.h"
#include "engine/traffic/PostProcessors.h"
#include "engine/traffic/TrafficHost.h"
#include "engine/traffic/TrafficText.h"

namespace {

constexpr uint32_t TossIntervalSecs = 120;

bool PartialQueueSilent() {
    TCfgLock lock;
    return CfgExists() && Cfg().Startup && (Cfg().Startup->Flags & StartupNoPartialLog) != 0;
}

void UpdateList(TTrafficHost& host, TBWZColl& list) {
    if (!list.Update()) host.LogThreadError();
}

} // namespace

void TossBwzStore(TTrafficHost& host, TickTimer& timer, bool force) {
    TBWZColl* list = BWZList();
    if (!list) return;
    std::map<TFidoAddress, std::vector<std::string>, TFidoAddressOrder> placed;
    {
        auto lock = list->Locked();
        // Done before the timer test, so the list is updated even by a call that then returns
        // early.
        UpdateList(host, *list);
        // A timer that was never set does not hold the walk back, so the first call goes ahead.
        if (!force && TimerInstalled(timer) && !TimerExpired(timer)) return;
        const bool silent = PartialQueueSilent();
        int pending = 0, incomplete = 0;
        // Runs from the end so that deleting an entry does not shift those still to be visited.
        for (int64_t i = list->Count() - 1; i >= 0; --i) {
            TBWZRec* entry = list->Entry(i);
            // Left to the session that is receiving it; TSessionTraffic's destructor clears the
            // mark if the transfer was cut.
            if (entry->InUse) continue;
            if (entry->Received != entry->Size) {
                ++incomplete;
                continue;
            }
            std::string target;
            bool replaced = false;
            if (!MoveToInbound(*entry, target, replaced)) {
                host.LogThreadError();
                if (!silent) host.Log(3, Format("%s is still pending", target));
                ++pending;
                continue;
            }
            host.Log(4, Format("[WZ] '%s' extracted from WaZoo queue", target));
            const std::string name = FileNameOf(target);
            (void)RunImmediatePostProcessors(name, entry->Addr, host.Logger());
            placed[entry->Addr].push_back(name);
            // Comes last because the entry's address is needed up to here.
            DeleteBWZRec(entry);
        }
        if (!silent && (pending || incomplete))
            host.Log(4, Format("[WZ] pending: %d, incomplete: %d", pending, incomplete));
        // The interval counts from the end of the walk, and a forced walk restarts it too.
        SetTimerSecs(timer, TossIntervalSecs);
        UpdateList(host, *list);
    }
    host.ReapProcesses();
    for (const auto& [addr, names] : placed) RunDeferredPostProcessors(names, addr, host.Logger());
}
