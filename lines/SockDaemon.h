#pragma once
// The TCP/IP daemon: its start and stop, the slot counters, the records that hand connections to
// the main thread (messages 5260 and 5262) and the proxy settings of the connector.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/xBase.h"
#include "core/coll/xColl.h"
#include "lines/SockPort.h"

// The poll an outgoing connection was started for (the mailer engine defines it).
class TFidoPoll;

// An accepted connection, posted with message 5260; the receiver owns it.
class TNewIpInLine : public TObject {
public:
    std::unique_ptr<TSockPort> Port;
    uint8_t Typ = 0;
    int32_t TcpPort = 0;
};

// The end of an outgoing connection attempt, posted with message 5262; the receiver owns it.
class TWSAConnectResult : public TObject {
public:
    TFidoPoll* Poll = nullptr;
    int32_t Error = 0;
    bool Terminated = false;
    bool Failed = true;
    std::unique_ptr<TSockPort> Port;
    int32_t TcpPort = 0;
    uint8_t Core = 0;
    // Wire order; all ones until resolved.
    uint32_t IpAddress = 0xFFFFFFFF;
    // The host text the attempt was started with.
    std::string Host;
};

// Free incoming and outgoing slots; a port that holds a slot gives it back when it closes.
extern std::atomic<int32_t> FreeInSlots;
extern std::atomic<int32_t> FreeOutSlots;
void ReturnDaemonSlot(bool incoming);
// Incoming slots one caller's address may hold at once: half of them, so that callers from one
// address cannot shut out every other. The station's own address (127.0.0.1), where its tools
// run, has no share of its own.
int32_t PeerSlotShare();
// Counts a slot for the peer (network order) unless it holds its share already; held is what
// it held before.
bool TakePeerSlot(uint32_t peer, int32_t& held);
void ReturnPeerSlot(uint32_t peer);

// The SOCKS4 proxy of outgoing connections, copied by the daemon's start.
struct TDaemonProxy {
    bool Enabled = false;
    std::string Host;
    int32_t Port = 1080;
};
void SetDaemonProxy(const TDaemonProxy& proxy);
TDaemonProxy DaemonProxy();

// Where the daemon's complaints go (a level as the line log has them, and the text); standard
// error until set.
void SetDaemonLogger(std::function<void(int, const std::string&)> logger);
void DaemonLog(int level, const std::string& text);

// Starts the resolver, the acceptor, a listener for every port of the three lists (types 2, 3
// and 4; bound to bindAddress, wire order, 0 for any) and the monitor. False when the daemon
// runs already. A port that cannot be listened on is logged and left out.
bool StartupDaemon(const TIntArray& rawPorts, const TIntArray& telnetPorts, const TIntArray& binkpPorts,
                   int32_t maxIn, int32_t maxOut, uint32_t bindAddress = 0);
// The same from the listening-port lists of the configuration; a list that is no list of port
// numbers is logged as an error and the daemon is not started.
bool StartupDaemonWithPortLists(std::string_view rawPorts, std::string_view telnetPorts,
                                std::string_view binkpPorts, int32_t maxIn, int32_t maxOut);
bool DaemonStarted();
// Listeners that took their port.
int ListenerCount();
// Every port the daemon tried to listen on since its start, taken or not.
struct TDaemonPortState {
    int32_t Port = 0;
    uint8_t Core = 0;
    // Wire order; 0 for every address.
    uint32_t BindAddress = 0;
    bool Listening = false;
};
std::vector<TDaemonPortState> DaemonPorts();
void StopDaemonThreads();
void CloseDaemonSockets();
void ShutdownDaemon();
// Ends the monitor now (the daemon's stop does it before the lines end).
void StopIpMonitor();

// One outgoing connection attempt to the host text; its result comes with message 5262.
void StartConnect(const std::string& host, TFidoPoll* poll, uint8_t core, int32_t tcpPort);
// Frees the connectors that have ended.
void ReapConnectThreads();
// Connectors not yet freed.
int ConnectThreadCount();
