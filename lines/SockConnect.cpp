/*
 * Runs one outgoing call on its own thread. InvokeExec calls Connect, which fills result_ as it
 * goes and returns 0 or an error code, then turns the socket into a port or closes it and gives
 * the outgoing slot back; the result is posted either way. connectEvent_ is handed to the name
 * lookups, the connect and the proxy handshake, so that Stop can break into them from another
 * thread.
 */
#include "lines/SockConnect.h"

#include <cerrno>

#include "config/ini/MemVorIni.h"
#include "core/ftn/IpAddress.h"
#include "lines/Resolver.h"
#include "lines/Socks4.h"
#include "platform/Sockets.h"

namespace {

constexpr int EchoTimeoutMs = 2000;
// The ping gate's answer for a node that did not answer.
constexpr int32_t NoEchoError = -1;

// The proxy is configured as a bare name or address; the resolver takes host texts.
std::string ProxyHostText(const std::string& host) {
    if (IsIpAddress(host) || IsHostName(host)) return host;
    return "\"" + host + "\"";
}

} // namespace

TWSAConnectThread::TWSAConnectThread(const std::string& host, TFidoPoll* poll, uint8_t core, int32_t tcpPort)
    : T_Thread("Socket Connector"), host_(host), result_(std::make_unique<TWSAConnectResult>()),
      tcpPort_(tcpPort), core_(core), connectEvent_(CreateEvt(false)) {
    result_->Poll = poll;
    result_->TcpPort = tcpPort;
    result_->Host = host;
}

TWSAConnectThread::~TWSAConnectThread() {
    CloseAndZero(connectEvent_);
}

// The flag goes up before the event, so that a wait woken by the event finds Terminated already
// set.
void TWSAConnectThread::Stop() {
    Terminated = true;
    SetEvt(connectEvent_);
}

int32_t TWSAConnectThread::Connect() {
    int32_t error = 0;
    std::optional<uint32_t> address = ResolveHost(host_, connectEvent_, error);
    if (!address) return error;
    if (MemVorIni()->UsePing) {
        const plat::EchoOutcome echo = plat::Echo(*address, EchoTimeoutMs);
        if (echo == plat::EchoOutcome::ProgramMissing) return plat::EchoProgramMissing;
        if (echo != plat::EchoOutcome::Answered) return NoEchoError;
    }
    // Set only past the ping gate: a node that does not answer is reported with the address still
    // at all ones.
    result_->IpAddress = *address;
    if (Terminated) return plat::WSAECANCELLED;
    socket_ = TSockHandle(plat::NewStreamSocket());
    if (!socket_.valid()) return plat::WsaErrorFromErrno(errno);
    const TDaemonProxy proxy = DaemonProxy();
    uint16_t port = static_cast<uint16_t>(tcpPort_);
    target_ = *address;
    // With a proxy the socket goes to the proxy's address and port, and the node's own are passed
    // on in the SOCKS4 request: for port 24554 behind a proxy on 1080, the connect uses 1080 and
    // Socks4Connect gets 24554.
    if (proxy.Enabled) {
        std::optional<uint32_t> proxyAddress = ResolveHost(ProxyHostText(proxy.Host), connectEvent_, error);
        if (!proxyAddress) return error;
        target_ = *proxyAddress;
        port = static_cast<uint16_t>(proxy.Port);
    }
    if (int err = plat::ConnectSocket(socket_.get(), target_, port, connectEvent_.Descriptor()); err != 0)
        return plat::WsaErrorFromErrno(err);
    if (Terminated) return plat::WSAECANCELLED;
    connected_ = true;
    if (proxy.Enabled) {
        if (int32_t rc =
                Socks4Connect(socket_.get(), *address, static_cast<uint16_t>(tcpPort_), connectEvent_);
            rc != 0)
            return rc;
    }
    if (Terminated) return plat::WSAECANCELLED;
    result_->Core = core_;
    // Failed starts as true, so every earlier return reports a failure without setting it.
    result_->Failed = false;
    return 0;
}

void TWSAConnectThread::InvokeExec() {
    result_->Error = Connect();
    result_->Terminated = Terminated;
    if (!result_->Terminated && !result_->Failed) {
        result_->Port = CreateSockPort(std::move(socket_), core_, tcpPort_);
        result_->Port->SetRemoteAddr(IpToStr(target_));
        // From here the port owes the slot that StartConnect took; in the other branch no port
        // exists, so the slot is returned at once.
        result_->Port->SetHoldsSlot(true);
    } else {
        socket_.Close();
        ReturnDaemonSlot(false);
    }
    PostMainMsgObj(WM_IP_CONNECT_DONE, std::move(result_));
    // Set after the result has copied the flag, otherwise a normal end would be reported as a
    // stopped one. result_ is empty by now.
    Terminated = true;
}
