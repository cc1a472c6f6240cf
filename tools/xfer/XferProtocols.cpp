#include "tools/xfer/XferProtocols.h"

#include <optional>

#include "protocols/FTS1.h"
#include "protocols/Zmodem.h"

namespace {

// The option flags of the ZModem variant named, nothing for another protocol.
std::optional<uint8_t> ZmodemOptions(const std::string& protocol) {
    if (protocol == "zedzip") return uint8_t{0};
    if (protocol == "zedzap") return ZmodemBigBlocks;
    if (protocol == "dirzap") return static_cast<uint8_t>(ZmodemBigBlocks | ZmodemDirect);
    return std::nullopt;
}

} // namespace

std::string CheckXferProtocolOptions(const TXferOptions& o) {
    if (o.Protocol == "fts1") {
        if (!o.Send.empty()) return "fts1 only receives";
        if (o.RecvDir.empty()) return "fts1 needs --recv DIR";
        return {};
    }
    if (ZmodemOptions(o.Protocol)) {
        // One direction per run: a ZModem pass either sends or receives.
        if (o.Send.empty() == o.RecvDir.empty()) return o.Protocol + " needs either --send PATH or --recv DIR";
        return {};
    }
    return o.Protocol + " is not built yet";
}

std::unique_ptr<TBaseProtocol> CreateXferProtocol(const TXferOptions& o, TPort& port) {
    std::unique_ptr<TBaseProtocol> protocol;
    if (o.Protocol == "fts1") protocol = CreateFTS1Protocol(port);
    if (auto flags = ZmodemOptions(o.Protocol)) protocol = CreateZmodem(port, *flags);
    if (protocol) {
        protocol->LineSpeed = o.Speed;
        protocol->Originator = o.Caller.value_or(false);
    }
    return protocol;
}
