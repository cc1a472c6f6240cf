#include "tools/xfer/XferProtocols.h"

#include "protocols/FTS1.h"
#include "protocols/binkp/BinkP.h"
#include "tools/xfer/BinkpAnswers.h"

namespace {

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
    auto binkp = CreateBinkP(port);
    binkp->CramRequired = o.CramRequired;
    binkp->ProtocolTimeout = o.TimeoutSecs > 0 ? o.TimeoutSecs
                             : o.Transport == TXferTransport::Tty ? BinkpSerialTimeoutSecs
                                                                  : BinkpTcpTimeoutSecs;
    binkp->StationLines = {"kelvo-xfer", o.Addresses, "Sysop", "Loopback", "-Unpublished-", "BINKP"};
    // The harness has no connect stage that raises the session's carrier flag.
    port.SetCarrier(port.DCD());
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
    return o.Protocol + " is not built yet";
}

std::unique_ptr<TBaseProtocol> CreateXferProtocol(const TXferOptions& o, TPort& port) {
    std::unique_ptr<TBaseProtocol> protocol;
    if (o.Protocol == "fts1") protocol = CreateFTS1Protocol(port);
    if (o.Protocol == "binkp") protocol = CreateXferBinkP(o, port);
    if (protocol) {
        protocol->LineSpeed = o.Speed;
        protocol->Originator = o.Caller.value_or(false);
    }
    return protocol;
}
