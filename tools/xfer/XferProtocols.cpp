#include "tools/xfer/XferProtocols.h"

#include <optional>

#include "protocols/FTS1.h"
#include "protocols/Hydra.h"
#include "protocols/Zmodem.h"
#include "protocols/binkp/BinkP.h"
#include "tools/xfer/BinkpAnswers.h"

namespace {

// The option flags of the ZModem variant named, nothing for another protocol.
std::optional<uint8_t> ZmodemOptions(const std::string& protocol) {
    if (protocol == "zedzip") return uint8_t{0};
    if (protocol == "zedzap") return ZmodemBigBlocks;
    if (protocol == "dirzap") return static_cast<uint8_t>(ZmodemBigBlocks | ZmodemDirect);
    return std::nullopt;
}

// The engine's timeouts: a modem line is given less time than a TCP/IP connection.
constexpr uint32_t BinkpSerialTimeoutSecs = 60;
constexpr uint32_t BinkpTcpTimeoutSecs = 360;

std::string CheckBinkpOptions(const TXferOptions& o) {
    if (o.Addresses.empty()) return "binkp needs --addr ADDRLIST";
    if (!o.Caller) return "binkp needs --caller or --answerer with this transport";
    if (!o.LinkKey.empty() && !ParseLinkKey(o.LinkKey)) return "--link-key needs 16 hexadecimal digits";
    return {};
}

std::unique_ptr<TBaseProtocol> CreateXferBinkP(const TXferOptions& o, TPort& port) {
    // The port's carrier flag stays as the port set it when it opened (up for a connection): a
    // line that is down already when the session starts is then a loss of carrier.
    auto binkp = CreateBinkP(port);
    binkp->CramRequired = o.CramRequired;
    binkp->ProtocolTimeout = o.TimeoutSecs > 0                    ? o.TimeoutSecs
                             : o.Transport == TXferTransport::Tty ? BinkpSerialTimeoutSecs
                                                                  : BinkpTcpTimeoutSecs;
    binkp->StationLines = {"kelvo-xfer", o.Addresses, "Sysop", "Loopback", "-Unpublished-", "BINKP"};
    return binkp;
}

} // namespace

std::string CheckXferProtocolOptions(const TXferOptions& o) {
    if (o.Protocol == "fts1") {
        if (!o.Send.empty()) return "fts1 only receives";
        if (o.RecvDir.empty()) return "fts1 needs --recv DIR";
        return {};
    }
    if (o.Protocol == "binkp") return CheckBinkpOptions(o);
    if (ZmodemOptions(o.Protocol)) {
        // One direction per run: a ZModem pass either sends or receives.
        if (o.Send.empty() == o.RecvDir.empty())
            return o.Protocol + " needs either --send PATH or --recv DIR";
        return {};
    }
    if (o.Protocol == "hydra") return {};
    return "unknown protocol " + o.Protocol;
}

std::unique_ptr<TBaseProtocol> CreateXferProtocol(const TXferOptions& o, TPort& port) {
    std::unique_ptr<TBaseProtocol> protocol;
    if (o.Protocol == "fts1") protocol = CreateFTS1Protocol(port);
    if (o.Protocol == "binkp") protocol = CreateXferBinkP(o, port);
    if (auto flags = ZmodemOptions(o.Protocol)) protocol = CreateZmodem(port, *flags);
    if (o.Protocol == "hydra") protocol = CreateHydra(port, 0);
    if (protocol) {
        protocol->LineSpeed = o.Speed;
        protocol->Originator = o.Caller.value_or(false);
    }
    return protocol;
}
