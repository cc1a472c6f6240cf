// The session parts in the line: the line's event atoms, the session setup, the file traffic
// around a session, the station data of the handshake and the outbound's busy flags, put into
// the line's services once at start-up.

#include "engine/Mailer.h"
#include "engine/events/LineAtoms.h"
#include "engine/handshake/HandshakeServices.h"
#include "engine/line/MlrThr.h"
#include "engine/modem/StreamScanners.h"
#include "engine/outbound/Outbound.h"
#include "engine/remote/RemoteIdentity.h"
#include "engine/traffic/LineTraffic.h"

namespace {

class TLineSessionPartsInUse : public TLineSessionParts {
public:
    void TossBwz(TMailerThread& line, bool force) override { line.TossBwz(force); }
    void EndSessionFiles(TMailerThread& line) override { EndLineTraffic(line); }
    bool SetupSession(TMailerThread& line) override { return line.SessionSetup(); }
};

// The outbound's busy flags; without an outbound nothing is locked, as without the service.
class TOutboundBusyFlags : public TLineBusyFlags {
public:
    bool TryLockNode(const TFidoAddress& addr) override {
        TOutbound* outbound = Outbound();
        return !outbound || outbound->TryLockNode(addr);
    }
    void UnlockNode(const TFidoAddress& addr) override {
        if (TOutbound* outbound = Outbound()) outbound->UnlockNode(addr);
    }
    void PurgeFlowLists(const TFidoAddress& addr, bool deleteRequests) override {
        if (TOutbound* outbound = Outbound()) outbound->PurgeFlowLists(addr, deleteRequests);
    }
};

class THandshakeServicesInUse : public THandshakeServices {
public:
    void LoadStationData(TMailerThread& line) override {
        TMailerThreadInitData& s = line.Session();
        if (!s.Remote.Station) ::LoadStationData(line);
        s.BannerText = s.Remote.Station->Banner;
    }
    void StartLoginScanner(TMailerThread& line, const std::string& expression) override {
        TScannerList& expect = line.Session().Modem.Scanners.LoginExpect;
        expect.clear();
        expect.push_back(std::make_unique<TReLoginHolder>(expression, line));
    }
    void DropLoginScanner(TMailerThread& line) override { line.Session().Modem.Scanners.LoginExpect.clear(); }
};

TLineSessionPartsInUse sessionParts;
TOutboundBusyFlags busyFlags;
THandshakeServicesInUse handshakeServices;

} // namespace

void InstallSessionParts() {
    TLineServices& services = LineServices();
    services.SessionParts = &sessionParts;
    services.BusyFlags = &busyFlags;
    services.CreateEventProcessor = &CreateLineAtoms;
    SetHandshakeServices(&handshakeServices);
}
