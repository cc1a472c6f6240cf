/*
 * Opens the one port a session runs on: a descriptor pair, a serial line, an outgoing connection
 * or the first incoming call. The first two are made directly and may be wrapped in a link layer.
 * The TCP/IP ones start the daemon, whose consumers put their result into a shared hand-over and
 * set an event that the opening thread waits for. CloseXferTransport undoes the daemon part and
 * must also run after a failed open.
 */
#include "tools/xfer/XferTransport.h"

#include <memory>
#include <mutex>
#include <optional>

#include "config/ini/MemVorIni.h"
#include "config/records/PortsList.h"
#include "core/ftn/IpAddress.h"
#include "lines/DescriptorPort.h"
#include "lines/IpMessages.h"
#include "lines/NiagaraPort.h"
#include "lines/SerialPort.h"
#include "lines/WinsockErrors.h"
#include "platform/Sockets.h"

namespace {

// A speed of 0 leaves the default of SerialLineSettings in place.
std::unique_ptr<TSerialPort> OpenTty(const TXferOptions& o, std::string& error) {
    plat::SerialLineSettings line;
    if (o.Speed > 0) line.Speed = static_cast<int32_t>(o.Speed);
    return OpenSerialPort(o.TtyPath, line, o.IgnoreCarrier, error);
}

// A device that failed to open passes through as null, with error already set by the opener.
// ParseXferOptions refuses --niagara without a role, so the fallback to false is not reached with
// options from there.
std::unique_ptr<TPort> WithLinkLayer(const TXferOptions& o, std::unique_ptr<TDevicePort> device) {
    if (!device || !o.Niagara) return device;
    return CreateNiagaraPort(std::move(device), o.Caller.value_or(false));
}

// OpenListen also picks the port list by this value, so a protocol other than binkp listens as raw
// EMSI.
uint8_t XferCore(const TXferOptions& o) {
    return o.Protocol == "binkp" ? CoreBinkp : CoreRawEmsi;
}

// The TCP/IP host texts as they are; a plain "name:port" is taken as a quoted name.
std::string HostText(const std::string& text) {
    if (IsIpAddress(text) || IsHostName(text)) return text;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return text;
    // The last colon splits the text: node:24554 becomes "node":24554, with the quotes around the
    // name only.
    return "\"" + text.substr(0, colon) + "\"" + text.substr(colon);
}

// What the daemon's threads hand over, taken by the harness's thread.
struct THandOver {
    // Guards Incoming and Result. The consumers set Ready after storing the pointer, so a woken
    // waiter finds it filled.
    std::mutex Lock;
    THandle Ready = CreateEvt(false);
    std::unique_ptr<TNewIpInLine> Incoming;
    std::unique_ptr<TWSAConnectResult> Result;
};

struct TXferDaemon {
    TIpMessageWindow Window;
    THandOver HandOver;
};

// Stays null for --stdio and --tty. Once set it is kept even when opening fails, because the
// consumers refer to its HandOver until CloseXferTransport removes them.
std::unique_ptr<TXferDaemon> xferDaemon;

int32_t WaitMs(const TXferOptions& o) {
    // Without --timeout the wait for a connection or a call has no end.
    return o.TimeoutSecs == 0 ? INFINITE_WAIT : static_cast<int32_t>(o.TimeoutSecs * 1000);
}

std::unique_ptr<TPort> OpenConnect(const TXferOptions& o, std::string& error) {
    const std::string host = HostText(o.HostPort);
    // Stays -1 when the text is neither an address nor a host name, which the check below turns
    // into a usage message.
    int32_t port = -1;
    if (IsIpAddress(host))
        ParseIpPort(host, &port);
    else if (IsHostName(host))
        ParseHostPort(host, &port);
    if (port <= 0) {
        error = "--connect needs HOST:PORT";
        return nullptr;
    }
    xferDaemon = std::make_unique<TXferDaemon>();
    THandOver& h = xferDaemon->HandOver;
    // Set before StartConnect, so that a quick result is not missed.
    SetIpConnectConsumer([&h](std::unique_ptr<TWSAConnectResult> result) {
        std::lock_guard guard(h.Lock);
        h.Result = std::move(result);
        SetEvt(h.Ready);
    });
    // The harness reads no mailer.ini: the program's ICMP echo before a call ([Poll] UsePing)
    // is no part of a plain connection to HOST:PORT.
    UpdateMemVorIni([](TMemVorIni& ini) { ini.UsePing = false; });
    StartupDaemon({}, {}, {}, 0, 1);
    StartConnect(host, nullptr, XferCore(o), port);
    if (WaitEvt(h.Ready, WaitMs(o)) != WAIT_OBJECT_0) {
        error = "no connection to " + o.HostPort + " within the time-out";
        return nullptr;
    }
    ReapConnectThreads();
    std::lock_guard guard(h.Lock);
    if (h.Result->Failed || !h.Result->Port) {
        error = Format("cannot connect to %s: WS%.5d (%s)", o.HostPort, h.Result->Error,
                       WinsockErrorText(h.Result->Error));
        return nullptr;
    }
    return std::move(h.Result->Port);
}

std::unique_ptr<TPort> OpenListen(const TXferOptions& o, std::string& error) {
    std::string text = o.HostPort;
    // Stays 0 when only a port is given. In node:24554 the part before the last colon is read as
    // an address first and looked up as a name only if that fails.
    uint32_t bind = 0;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        const std::string host = text.substr(0, colon);
        text = text.substr(colon + 1);
        if (std::optional<uint32_t> address = ParseIpPort(host, nullptr)) {
            bind = *address;
        } else if (int32_t rc = plat::LookupIpv4(host, bind); rc != 0) {
            error = Format("cannot listen on %s: WS%.5d (%s)", o.HostPort, rc, WinsockErrorText(rc));
            return nullptr;
        }
    }
    TIntArray ports;
    // A ports list may name several ports; a session listens on exactly one.
    if (!ParsePortsList(&ports, text, nullptr) || ports.Items.size() != 1) {
        error = "--listen needs [HOST:]PORT";
        return nullptr;
    }
    xferDaemon = std::make_unique<TXferDaemon>();
    THandOver& h = xferDaemon->HandOver;
    SetIpIncomingConsumer([&h](std::unique_ptr<TNewIpInLine> line) {
        // Returning without storing the line destroys it.
        std::lock_guard guard(h.Lock);
        // One session: a second call is closed at once.
        if (h.Incoming) return;
        h.Incoming = std::move(line);
        SetEvt(h.Ready);
    });
    const uint8_t core = XferCore(o);
    const TIntArray none;
    // The port goes into the list of the core in use and the other list stays empty, so callers
    // meet only the chosen protocol family.
    StartupDaemon(core == CoreRawEmsi ? ports : none, none, core == CoreBinkp ? ports : none, 1, 0, bind);
    if (ListenerCount() == 0) {
        error = "cannot listen on " + o.HostPort;
        return nullptr;
    }
    if (WaitEvt(h.Ready, WaitMs(o)) != WAIT_OBJECT_0) {
        error = "no call on " + o.HostPort + " within the time-out";
        return nullptr;
    }
    // No more calls: the listener closes.
    CloseDaemonSockets();
    std::lock_guard guard(h.Lock);
    return std::move(h.Incoming->Port);
}

} // namespace

std::unique_ptr<TPort> OpenXferPort(const TXferOptions& o, std::string& error) {
    switch (o.Transport) {
    case TXferTransport::Stdio:
        return WithLinkLayer(o, std::make_unique<TDescriptorPort>(0, 1));
    case TXferTransport::Tty:
        return WithLinkLayer(o, OpenTty(o, error));
    case TXferTransport::Connect:
        return OpenConnect(o, error);
    case TXferTransport::Listen:
        return OpenListen(o, error);
    default:
        error = "no transport";
        return nullptr;
    }
}

void CloseXferTransport() {
    if (!xferDaemon) return;
    // The consumers go first, so that no new result is stored while the hand-over is emptied. The
    // daemon object is freed last, after its threads have stopped.
    SetIpIncomingConsumer(nullptr);
    SetIpConnectConsumer(nullptr);
    {
        std::lock_guard guard(xferDaemon->HandOver.Lock);
        xferDaemon->HandOver.Incoming.reset();
        xferDaemon->HandOver.Result.reset();
    }
    StopDaemonThreads();
    CloseDaemonSockets();
    ReapConnectThreads();
    ShutdownDaemon();
    xferDaemon.reset();
}
