#include "tools/xfer/XferProtocols.h"

#include "protocols/FTS1.h"
#include "protocols/Hydra.h"

std::string CheckXferProtocolOptions(const TXferOptions& o) {
    if (o.Protocol == "fts1") {
        if (!o.Send.empty()) return "fts1 only receives";
        if (o.RecvDir.empty()) return "fts1 needs --recv DIR";
        return {};
    }
    if (o.Protocol == "hydra") return {};
    return o.Protocol + " is not built yet";
}

std::unique_ptr<TBaseProtocol> CreateXferProtocol(const TXferOptions& o, TPort& port) {
    std::unique_ptr<TBaseProtocol> protocol;
    if (o.Protocol == "fts1") protocol = CreateFTS1Protocol(port);
    if (o.Protocol == "hydra") protocol = CreateHydra(port, 0);
    if (protocol) {
        protocol->LineSpeed = o.Speed;
        protocol->Originator = o.Caller.value_or(false);
    }
    return protocol;
}
