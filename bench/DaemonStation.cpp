// The station of the daemon load benchmark (bench/daemon.py): writes config.bin into HOME through
// the configuration library, as the program makes it on a first run, with the TCP/IP daemon
// started at start-up on one BinkP port, its limits of incoming and outgoing connections, and
// every node of the file NODES given the session password; a node whose line holds a host also
// gets an IP override that the daemon calls by BinkP.
//
//     bench_DaemonStation HOME ADDRESS PORT MAXIN MAXOUT PASSWORD NODES
//
// NODES holds one node a line: "ADDRESS" or "ADDRESS HOST:PORT". The registry store is the one
// of the environment (KELVO_REGISTRY), as for the program itself.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "config/records/CfgLock.h"
#include "config/records/DaemonRecs.h"
#include "config/records/MiscRecs.h"
#include "config/records/NodeRecs.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/ftn/FidoAddress.h"

namespace {

struct TStationArgs {
    std::string Home;
    std::string Address;
    std::string Port;
    int32_t MaxIn = 0;
    int32_t MaxOut = 0;
    std::string Password;
    std::string Nodes;
};

// False with the reason on standard error when a line is no node.
bool AddNodes(TCfgContainer& cfg, const TStationArgs& args) {
    std::ifstream nodes(args.Nodes);
    if (!nodes) {
        std::fprintf(stderr, "cannot read %s\n", args.Nodes.c_str());
        return false;
    }
    std::string line;
    while (std::getline(nodes, line)) {
        std::istringstream fields(line);
        std::string addrText;
        std::string host;
        fields >> addrText >> host;
        if (addrText.empty()) continue;
        const std::optional<TFidoAddress> addr = ParseFidoAddr(addrText);
        if (!addr) {
            std::fprintf(stderr, "no address: %s\n", line.c_str());
            return false;
        }
        auto password = std::make_unique<TPasswordRec>();
        password->List->AddAddr(*addr);
        password->Password = args.Password;
        cfg.Passwords->Add(std::move(password));
        if (host.empty()) continue;
        auto ovr = std::make_unique<TNodeOvr>();
        ovr->Addr = *addr;
        ovr->Ovr = host + ",CM,IBN";
        cfg.IPNodeOvrs->Add(std::move(ovr));
    }
    return true;
}

bool WriteStation(const TStationArgs& args) {
    TCfgDirs dirs;
    dirs.Home = args.Home;
    dirs.Config = args.Home;
    if (!InitConfigDirs(dirs)) return false;
    SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
    if (!LoadConfig()) return false;
    bool nodesAdded = false;
    {
        TCfgLock lock;
        TCfgContainer& cfg = Cfg();
        cfg.Startup->Flags |= StartupRunDaemon;
        cfg.IPData->Data->SetFromArray(
            {"Bench Station", args.Address, "Sysop", "Loopback", "-Unpublished-", "BINKP"});
        cfg.IPData->Ports->SetFromArray({"", "", args.Port});
        cfg.IPData->MaxIn = args.MaxIn;
        cfg.IPData->MaxOut = args.MaxOut;
        nodesAdded = AddNodes(cfg, args);
    }
    const bool saved = nodesAdded && SaveConfig();
    DoneConfig();
    SetCfgUi({});
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: bench_DaemonStation HOME ADDRESS PORT MAXIN MAXOUT PASSWORD NODES\n");
        return 2;
    }
    const TStationArgs args{argv[1], argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                            argv[6], argv[7]};
    return WriteStation(args) ? 0 : 1;
}
