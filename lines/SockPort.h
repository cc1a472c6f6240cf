#pragma once
// The socket port: a device port on a connected TCP socket, with the telnet filter for the
// telnet core. Writes to the socket (the output thread's and the filter's answers) go under one
// telnet lock. Released, both worker threads park as on a serial port, so that no receive left
// waiting takes the bytes of a door.

#include <cstdint>
#include <memory>
#include <mutex>

#include "lines/DevicePort.h"
#include "lines/SockHandle.h"
#include "lines/TelnetFilter.h"
#include "platform/DescriptorIo.h"
#include "platform/Sockets.h"
#include "platform/UniqueFd.h"

// The protocol cores: the listener types, also carried by outgoing connections.
constexpr uint8_t CoreRawEmsi = 2;
constexpr uint8_t CoreTelnet = 3;
constexpr uint8_t CoreBinkp = 4;

class TSockPort;

class TSockInThread : public TInThread {
public:
    explicit TSockInThread(TSockPort& port);

protected:
    int32_t Read(uint8_t* buffer, int32_t size) override;

private:
    // Takes what the socket has: at once when input is there, else once it comes.
    plat::SocketRead Receive(uint8_t* buffer, int32_t size);

    TSockPort& sock_;
};

class TSockOutThread : public TOutThread {
public:
    static constexpr int32_t TelnetStagingSize = 1024;

    explicit TSockOutThread(TSockPort& port);

protected:
    int32_t Write(const uint8_t* buffer, int32_t size) override;

private:
    // Sends what is staged; false when woken or the line is gone first.
    bool SendStaged();
    // Sends what the socket takes of the block: at once when it has room, else once it has.
    plat::IoOutcome Send(const uint8_t* buffer, int32_t size);

    TSockPort& sock_;
    TTelnetEncoder encoder_;
    uint8_t telnetStaging_[TelnetStagingSize] = {};
    int32_t stagedPos_ = 0;
    int32_t stagedLen_ = 0;
};

class TSockPort final : public TDevicePort {
public:
    // Takes the connected socket. Core 3 gets a telnet filter, which sends its offers at once.
    TSockPort(TSockHandle socket, uint8_t core, int32_t tcpPort);
    ~TSockPort() override;

    void StopDevice() override;
    void CloseDevice() override;
    void Purge(uint32_t) override {}
    void RestoreTimeouts() override {}
    void SetWorkTimeouts() override {}
    int32_t InQueueSize() override { return InBufSize; }
    void ReleaseDevice() override { ParkWorkers(false); }
    void ReacquireDevice() override;

    [[nodiscard]] int32_t TcpPort() const { return tcpPort_; }
    [[nodiscard]] uint8_t Core() const { return core_; }
    [[nodiscard]] bool Incoming() const { return incoming_; }
    // An accepted connection: its slot is an incoming one.
    void SetIncoming(bool value) { incoming_ = value; }
    // The port holds one of the daemon's slots until it closes.
    void SetHoldsSlot(bool value) { holdsSlot_ = value; }
    // The slot counts for the caller's address (network order) until the port closes.
    void SetSlotPeer(uint32_t peer) {
        slotPeer_ = peer;
        holdsPeerSlot_ = true;
    }
    [[nodiscard]] TTelnetFilter* Filter() { return filter_.get(); }

    // Sends bytes past the output buffer, under the telnet lock; false when the line is gone.
    bool SendDirect(const uint8_t* data, int32_t size);
    // The peer hung up or the socket failed (error 0: an orderly end): DCD drops for good.
    void LineGone(int error);
    [[nodiscard]] bool IsGone() const { return gone_; }
    [[nodiscard]] const THandle& WakeEvent() const { return wakeEvent_; }
    std::recursive_mutex& TelnetLock() { return telnetLock_; }

protected:
    int32_t OutChunkLimit() const override { return PortOutBufSize; }
    int32_t SendAtOnce(const uint8_t* data, int32_t size) override;

private:
    TSockHandle socket_;
    std::recursive_mutex telnetLock_;
    int32_t tcpPort_;
    uint8_t core_;
    std::unique_ptr<TTelnetFilter> filter_;
    bool incoming_ = false;
    bool holdsSlot_ = false;
    bool holdsPeerSlot_ = false;
    uint32_t slotPeer_ = 0;
    std::atomic<bool> gone_{false};
};

// Wraps a connected or accepted socket in a port of the core (2 raw, 3 telnet, 4 BinkP) for the
// TCP port (the listening port of an accepted connection, the remote one of an outgoing one).
// The remote address is the peer's dotted address when the socket has one.
std::unique_ptr<TSockPort> CreateSockPort(plat::UniqueFd socket, uint8_t core, int32_t tcpPort);
// The same for a socket the daemon counts already.
std::unique_ptr<TSockPort> CreateSockPort(TSockHandle socket, uint8_t core, int32_t tcpPort);
