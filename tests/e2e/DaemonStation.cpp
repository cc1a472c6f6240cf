/*
 * Sets up a station as 2:5020/2 with its TCP/IP daemon on and a session password for its peer,
 * 2:5020/1.
 */
#include "tests/e2e/DaemonStation.h"

#include <memory>

#include "config/records/DaemonRecs.h"
#include "config/records/MiscRecs.h"
#include "config/records/NodeRecs.h"

void ConfigureBinkpDaemon(TCfgContainer& cfg, uint16_t binkpPort, const std::string& peerPassword) {
    cfg.Startup->Flags |= StartupRunDaemon;
    cfg.IPData->Data->SetFromArray(
        {"E2E Station", "2:5020/2", "Sysop", "Loopback", "-Unpublished-", "BINKP"});
    // The BinkP port is the third entry; the first two stay empty.
    cfg.IPData->Ports->SetFromArray({"", "", std::to_string(binkpPort)});
    auto rec = std::make_unique<TPasswordRec>();
    rec->List->AddAddr(TFidoAddress{2, 5020, 1, 0});
    rec->Password = peerPassword;
    cfg.Passwords->Add(std::move(rec));
}
