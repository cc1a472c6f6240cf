/*
 * Holds the daemon's shared state and runs its life cycle. StartupDaemon builds the resolver, the
 * acceptor and the listeners created on it, lets them run and adds the monitor; StartConnect adds
 * a connector for each outgoing call. StopDaemonThreads and CloseDaemonSockets end threads but
 * keep their objects, which ShutdownDaemon then frees before it checks that no socket stayed open.
 * The slot counters are atomics; peer counts, port states, connectors, proxy and logger have a
 * lock each.
 */
#include "lines/SockDaemon.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "core/ftn/IpAddress.h"

#include "config/ini/StartupSwitches.h"
#include "config/records/PortsList.h"
#include "lines/IpMonitor.h"
#include "lines/Resolver.h"
#include "lines/SockConnect.h"
#include "lines/SockListen.h"

std::atomic<int32_t> FreeInSlots{0};
std::atomic<int32_t> FreeOutSlots{0};

namespace {

std::mutex proxyLock;
TDaemonProxy proxySettings;

std::mutex loggerLock;
std::function<void(int, const std::string&)> daemonLogger;

std::unique_ptr<TInSockMgr> acceptor;
std::vector<std::unique_ptr<TSockListen>> listeners;
std::unique_ptr<TIPMonThread> monitor;
std::recursive_mutex connectorsLock;
std::vector<std::unique_ptr<TWSAConnectThread>> connectors;
std::atomic<bool> socketsStarted{false};
std::mutex portsLock;
std::vector<TDaemonPortState> portStates;
std::mutex peerSlotsLock;
std::map<uint32_t, int32_t> peerSlots;
// The configured total, guarded by peerSlotsLock. The peer share is taken from it and not from
// FreeInSlots, so it does not shrink as calls come in.
int32_t maxInSlots = 0;

void StartListeners(const TIntArray& ports, uint8_t typ, uint32_t bindAddress) {
    for (int32_t port : ports.Items) {
        auto listener = TSockListen::Create(*acceptor, typ, port, bindAddress);
        {
            // The state is recorded for a failed listener too, so that DaemonPorts can show the
            // port as not listening.
            std::lock_guard guard(portsLock);
            portStates.push_back({port, typ, bindAddress, listener != nullptr});
        }
        if (listener) listeners.push_back(std::move(listener));
    }
}

} // namespace

void ReturnDaemonSlot(bool incoming) {
    ++(incoming ? FreeInSlots : FreeOutSlots);
}

int32_t PeerSlotShare() {
    std::lock_guard guard(peerSlotsLock);
    // Never below 1, so that a single incoming slot can still be used: maxIn 5 gives 2, maxIn 1
    // gives 0, raised to 1.
    return std::max(1, maxInSlots / 2);
}

bool TakePeerSlot(uint32_t peer, int32_t& held) {
    // Asked before the lock is taken: PeerSlotShare locks the same mutex, which is not recursive.
    const int32_t share = PeerSlotShare();
    std::lock_guard guard(peerSlotsLock);
    int32_t& count = peerSlots[peer];
    held = count;
    if (count >= share && IpToStr(peer) != "127.0.0.1") {
        if (count == 0) peerSlots.erase(peer);
        return false;
    }
    ++count;
    return true;
}

void ReturnPeerSlot(uint32_t peer) {
    std::lock_guard guard(peerSlotsLock);
    auto it = peerSlots.find(peer);
    // The entry goes with its last slot, so past callers do not pile up in the map; a peer without
    // an entry is ignored.
    if (it != peerSlots.end() && --it->second <= 0) peerSlots.erase(it);
}

void SetDaemonProxy(const TDaemonProxy& proxy) {
    std::lock_guard guard(proxyLock);
    proxySettings = proxy;
}

TDaemonProxy DaemonProxy() {
    // Returns a copy, so a connector keeps one consistent set of values even if the settings
    // change during its attempt.
    std::lock_guard guard(proxyLock);
    return proxySettings;
}

void SetDaemonLogger(std::function<void(int, const std::string&)> logger) {
    std::lock_guard guard(loggerLock);
    daemonLogger = std::move(logger);
}

void DaemonLog(int level, const std::string& text) {
    // The logger runs with the lock held, which keeps it from being replaced during the call; it
    // must not call DaemonLog or SetDaemonLogger itself, or it would deadlock.
    std::lock_guard guard(loggerLock);
    if (daemonLogger)
        daemonLogger(level, text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

bool StartupDaemon(const TIntArray& rawPorts, const TIntArray& telnetPorts, const TIntArray& binkpPorts,
                   int32_t maxIn, int32_t maxOut, uint32_t bindAddress) {
    // The exchange tests and claims in one step: of two callers only one goes on, and the other
    // changes nothing. ShutdownDaemon clears the flag for a new start.
    if (socketsStarted.exchange(true)) return false;
    auto resolver = std::make_unique<TResolveThread>();
    resolver->SetPriority(plat::ThreadPriority::Lowest);
    TResolveThread* r = resolver.get();
    SetDaemonResolver(std::move(resolver));
    acceptor = std::make_unique<TInSockMgr>();
    acceptor->SetPriority(plat::ThreadPriority::BelowNormal);
    // Counters and peer shares are set before any thread is let go, so that the first call already
    // meets the new limits.
    FreeInSlots = maxIn;
    FreeOutSlots = maxOut;
    {
        std::lock_guard guard(peerSlotsLock);
        maxInSlots = maxIn;
        peerSlots.clear();
    }
    StartListeners(rawPorts, CoreRawEmsi, bindAddress);
    StartListeners(telnetPorts, CoreTelnet, bindAddress);
    StartListeners(binkpPorts, CoreBinkp, bindAddress);
    for (auto& l : listeners) l->SetSuspended(false);
    r->SetSuspended(false);
    acceptor->SetSuspended(false);
    monitor = std::make_unique<TIPMonThread>();
    monitor->SetPriority(plat::ThreadPriority::Highest);
    monitor->SetSuspended(false);
    return true;
}

bool StartupDaemonWithPortLists(std::string_view rawPorts, std::string_view telnetPorts,
                                std::string_view binkpPorts, int32_t maxIn, int32_t maxOut) {
    struct TList {
        const char* Kind;
        std::string_view Text;
        TIntArray Ports;
    };
    TList lists[] = {{"raw EMSI", rawPorts, {}}, {"telnet", telnetPorts, {}}, {"BinkP", binkpPorts, {}}};
    for (TList& l : lists) {
        std::string bad;
        // Every list is parsed before anything starts, so a bad entry in the last one leaves no
        // half-started daemon behind.
        if (!ParsePortsList(&l.Ports, l.Text, &bad)) {
            DaemonLog(0, Format("The %s port list \"%s\" holds \"%s\", which is no port number of 1..65535; "
                                "the daemon is not started",
                                l.Kind, std::string(l.Text), bad));
            return false;
        }
    }
    return StartupDaemon(lists[0].Ports, lists[1].Ports, lists[2].Ports, maxIn, maxOut);
}

bool DaemonStarted() {
    return socketsStarted;
}

std::vector<TDaemonPortState> DaemonPorts() {
    std::lock_guard guard(portsLock);
    return portStates;
}

int ListenerCount() {
    return static_cast<int>(listeners.size());
}

void StopDaemonThreads() {
    TResolveThread* r = DaemonResolver();
    if (acceptor) {
        acceptor->Terminated = true;
        acceptor->Wake();
    }
    // Both threads are told to end before either is waited for, so that they wind down side by
    // side.
    if (r) {
        r->Terminated = true;
        r->Wake();
    }
    if (acceptor) acceptor->WaitFor();
    if (r) r->WaitFor();
}

void CloseDaemonSockets() {
    for (auto& l : listeners) {
        l->Terminated = true;
        l->Wake();
    }
    // Stopped under the lock but waited for outside it, by plain pointers: the connectors must not
    // be freed by ReapConnectThreads or ShutdownDaemon until the waits are over.
    std::vector<TWSAConnectThread*> stopped;
    {
        std::lock_guard guard(connectorsLock);
        for (auto& c : connectors) {
            c->Stop();
            stopped.push_back(c.get());
        }
    }
    for (auto& l : listeners) l->WaitFor();
    // Outside the lock: a connector's result is handed on from its own thread.
    for (TWSAConnectThread* c : stopped) c->WaitFor();
}

void StopIpMonitor() {
    // Makes a second call harmless: ShutdownDaemon calls this again after an earlier stop.
    if (!monitor) return;
    monitor->Terminated = true;
    monitor->Wake();
    monitor->WaitFor();
    monitor.reset();
}

void ShutdownDaemon() {
    {
        std::lock_guard guard(connectorsLock);
        connectors.clear();
    }
    // The listeners were created with a reference to the acceptor, so they go before it.
    listeners.clear();
    {
        std::lock_guard guard(portsLock);
        portStates.clear();
    }
    acceptor.reset();
    std::unique_ptr<TResolveThread> r = TakeDaemonResolver();
    if (r) r->CancelOutstanding();
    r.reset();
    StopIpMonitor();
    socketsStarted = false;
    // Read last, when the owners above have given up their sockets; one still held elsewhere, such
    // as by an open port, shows as SocksAlloc = 1.
    const int32_t open = SocksAlloc;
    if (open != 0 && !StartupSwitches.DisableWinsockTraps)
        GlobalFail("SocksAlloc = %d after ShutdownDaemon", open);
}

void StartConnect(const std::string& host, TFidoPoll* poll, uint8_t core, int32_t tcpPort) {
    auto connector = std::make_unique<TWSAConnectThread>(host, poll, core, tcpPort);
    connector->SetPriority(plat::ThreadPriority::Lowest);
    TWSAConnectThread* c = connector.get();
    {
        std::lock_guard guard(connectorsLock);
        connectors.push_back(std::move(connector));
    }
    // The slot is taken and the connector listed before the thread may run, since a quick failure
    // gives the slot back from that thread. Whether a slot is free is not tested here; that is up
    // to the caller.
    --FreeOutSlots;
    c->SetSuspended(false);
}

void ReapConnectThreads() {
    std::lock_guard guard(connectorsLock);
    std::erase_if(connectors, [](std::unique_ptr<TWSAConnectThread>& c) {
        // Only finished threads are joined, so the lock is not held for the length of a running
        // attempt.
        if (!c->Finished) return false;
        c->WaitFor();
        return true;
    });
}

int ConnectThreadCount() {
    std::lock_guard guard(connectorsLock);
    return static_cast<int>(connectors.size());
}
