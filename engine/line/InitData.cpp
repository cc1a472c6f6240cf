/*
 * Gives back what a session holds when its data is destroyed: the poll, released under the polls
 * lock, and the busy flag of each remote address. The line services must still exist then.
 */
#include "engine/line/InitData.h"

#include "engine/fax/Faxmodem.h"
#include "engine/line/LineServices.h"
#include "engine/traffic/LineTraffic.h"

TMailerThreadInitData::TMailerThreadInitData() {
    LoggedOnce.IgnoreCase = false;
}

TMailerThreadInitData::~TMailerThreadInitData() {
    TLineServices& services = LineServices();
    if (Poll) {
        services.Polls->Lock();
        services.Polls->ReleaseLineLock(*Poll);
        services.Polls->Unlock();
        Poll = nullptr;
    }
    if (RemoteAddrs) {
        for (int64_t i = 0; i < RemoteAddrs->Count(); ++i)
            services.BusyFlags->UnlockNode(RemoteAddrs->Addr(i));
    }
}
